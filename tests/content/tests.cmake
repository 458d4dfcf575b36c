# The content tests read the generator's sources through its library and the data
# the build made (the scene, its textures, the archive appended to the demo); the
# credits' contrast is measured with creditcontrast's library.
target_link_libraries(test_content PRIVATE scenegen_core kelvane_demo creditcontrast_core)
add_dependencies(test_content kelvane)
