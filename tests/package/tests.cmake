# The Debian package built, unpacked into a scratch root and started from elsewhere.
add_test(NAME package.installs_and_runs_headless
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/package_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_CPACK_COMMAND})
set_tests_properties(package.installs_and_runs_headless PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
