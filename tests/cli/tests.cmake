# Every program's command line: --version, --help and one-line usage errors, the
# same in the demo and in each tool (check_command_lines.sh).
set(CLI_PROGRAMS ${CMAKE_BINARY_DIR}/kelvane)
foreach(tool ${KELVANE_TOOLS})
  list(APPEND CLI_PROGRAMS $<TARGET_FILE:${tool}>)
endforeach()
add_test(NAME command_lines_of_every_program
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_command_lines.sh ${PROJECT_VERSION} ${CLI_PROGRAMS})
set_tests_properties(command_lines_of_every_program PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy" TIMEOUT 300)

# scenegen makes a missing output folder, and says at once when it cannot.
add_test(NAME scenegen_makes_its_output_folder
  COMMAND sh -c "d=$(mktemp -d) && timeout -s KILL 60 \"$0\" -q \"$1\" $d/new/gfx && test -s $d/new/gfx/bola7_copito.ase && : > $d/file && timeout -s KILL 60 \"$0\" -q \"$1\" $d/file/gfx 2>$d/err; s=$?; cat $d/err; test $s -eq 1 && grep -q 'cannot make the output folder .*file: not a folder' $d/err; r=$?; rm -rf $d; exit $r"
          $<TARGET_FILE:scenegen> ${CMAKE_SOURCE_DIR}/content/scene)

# The scripts answer --help with their usage and do nothing else: no configure, no
# build folder, no packages (build.sh once took "--help" for a CMake argument).
add_test(NAME scripts_answer_help
  COMMAND sh -c "d=$(mktemp -d) && r=0 && for s in scripts/build.sh test.sh scripts/bench.sh scripts/install-deps.sh; do \
  KELVANE_BUILD_DIR=$d/build timeout -s KILL 60 \"$0/$s\" --help > $d/out 2>&1 < /dev/null; c=$?; \
  { test $c -eq 0 && head -n 1 $d/out | grep -q '^Usage: ' && test ! -e $d/build; } || { echo \"$s --help: exit $c: $(head -c 300 $d/out)\"; r=1; }; \
done; KELVANE_BUILD_DIR=$d/build \"$0/scripts/build.sh\" --target 2> $d/err; c=$?; test $c -eq 2 && grep -q 'Try' $d/err && test ! -e $d/build || { echo \"build.sh --target: exit $c\"; r=1; }; rm -rf $d; exit $r"
          ${CMAKE_SOURCE_DIR})
