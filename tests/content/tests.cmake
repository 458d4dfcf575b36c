# The content tests read the generator's sources through its library and the data
# the build made (the scene, its textures, the archive appended to the demo).
target_link_libraries(test_content PRIVATE scenegen_core kelvane_demo)
add_dependencies(test_content kelvane)
