# The installed engine used as another project uses it (install_test.sh). Not in the
# sanitizer build: its libraries would need the sanitizers in every program linked
# against them, and the examples build and run there inside the tree anyway.
add_executable(media_check ${CMAKE_CURRENT_LIST_DIR}/checker/media_check.cpp)
target_link_libraries(media_check PRIVATE kelvane_test_support)
if(NOT KELVANE_SANITIZE AND KELVANE_EXAMPLES)
  add_test(NAME install.examples_build_against_the_installed_engine
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} $<TARGET_FILE:media_check>)
  set_tests_properties(install.examples_build_against_the_installed_engine PROPERTIES TIMEOUT 900)
endif()
