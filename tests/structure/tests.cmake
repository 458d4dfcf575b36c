# scripts/long-functions.py finds each function and its length in a file written to
# trip a brace counter.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME structure_long_functions_measures_tricky_code
    COMMAND ${CMAKE_COMMAND} -DPYTHON=${Python3_EXECUTABLE} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
      -P ${CMAKE_CURRENT_LIST_DIR}/check_long_functions.cmake)
endif()
