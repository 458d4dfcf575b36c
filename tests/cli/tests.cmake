# Every program's command line: --version, --help and one-line usage errors, the
# same in the demo and in each tool (check_command_lines.sh).
set(CLI_PROGRAMS ${CMAKE_BINARY_DIR}/kelvane)
foreach(tool ${KELVANE_TOOLS})
  list(APPEND CLI_PROGRAMS $<TARGET_FILE:${tool}>)
endforeach()
add_test(NAME command_lines_of_every_program
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_command_lines.sh ${PROJECT_VERSION} ${CLI_PROGRAMS})
set_tests_properties(command_lines_of_every_program PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;ASAN_OPTIONS=detect_leaks=0" TIMEOUT 300)
