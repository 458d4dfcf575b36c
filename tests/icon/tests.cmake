# The icon tests draw through the tool's library and run the tool itself.
target_link_libraries(test_icon PRIVATE snowicon_core)
add_dependencies(test_icon snowicon)
