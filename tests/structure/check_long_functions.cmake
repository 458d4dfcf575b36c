# Runs scripts/long-functions.py on the tricky fixture: every function found with
# its length, and a limit below the longest fails with the function named.
set(script ${SOURCE_DIR}/scripts/long-functions.py)
set(fixture tests/fixtures/long_functions/tricky.cpp)
execute_process(COMMAND ${PYTHON} ${script} --all ${fixture} WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE listed RESULT_VARIABLE status)
set(expected "${fixture}:41: main: 8 lines
${fixture}:23: twice: 6 lines
${fixture}:16: Point: 4 lines
${fixture}:30: (lambda): 3 lines
${fixture}:20: sum: 1 lines
")
if(NOT status EQUAL 0 OR NOT listed STREQUAL expected)
  message(FATAL_ERROR "long-functions --all gave (status ${status}):\n${listed}\nexpected:\n${expected}")
endif()
execute_process(COMMAND ${PYTHON} ${script} --max 7 ${fixture} WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE over ERROR_VARIABLE summary RESULT_VARIABLE status)
if(NOT status EQUAL 1 OR NOT over STREQUAL "${fixture}:41: main: 8 lines\n"
   OR NOT summary MATCHES "1 function\\(s\\) over 7 lines")
  message(FATAL_ERROR "long-functions --max 7 gave status ${status}:\n${over}${summary}")
endif()
