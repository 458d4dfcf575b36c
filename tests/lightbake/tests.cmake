# The baker's tests link the baker library.
target_link_libraries(test_lightbake PRIVATE kelvane_lightbake)
