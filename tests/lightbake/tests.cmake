# The baker's tests link the baker library; the lightbake command is run end to end
# on the fixture yard, each run bounded by timeout.
target_link_libraries(test_lightbake PRIVATE kelvane_lightbake)

set(LIGHTBAKE $<TARGET_FILE:lightbake>)
set(LIGHTBAKE_FIXTURES ${CMAKE_SOURCE_DIR}/tests/fixtures/lightbake)
set(LIGHTBAKE_ENV "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")

# The same scene and description give the same file, on one thread or two.
add_test(NAME lightbake_same_bytes_on_any_threads
  COMMAND sh -c "d=$(mktemp -d) && mkdir $d/a $d/b && timeout -s KILL 120 \"$0\" -q -j 1 -o $d/a \"$1/yard.ase\" \"$1/yard.bake\" && timeout -s KILL 120 \"$0\" -q -j 2 -o $d/b \"$1/yard.ase\" \"$1/yard.bake\" && test -s $d/a/suel_lightmap.jpeg && cmp $d/a/suel_lightmap.jpeg $d/b/suel_lightmap.jpeg; r=$?; rm -rf $d; exit $r" ${LIGHTBAKE} ${LIGHTBAKE_FIXTURES})
set_tests_properties(lightbake_same_bytes_on_any_threads PROPERTIES ENVIRONMENT "${LIGHTBAKE_ENV}")

# It reports what it wrote and how long it took.
add_test(NAME lightbake_report
  COMMAND sh -c "d=$(mktemp -d) && timeout -s KILL 120 \"$0\" -j 2 -o $d \"$1/yard.ase\" \"$1/yard.bake\"; r=$?; rm -rf $d; exit $r" ${LIGHTBAKE} ${LIGHTBAKE_FIXTURES})
set_tests_properties(lightbake_report PROPERTIES ENVIRONMENT "${LIGHTBAKE_ENV}"
  PASS_REGULAR_EXPRESSION "suel_lightmap.jpeg: 64x64, 100% covered, [0-9]+ bytes \\(Suelo\\)\n.*baked 4096 texels with [0-9.]+ million rays in [0-9.]+ s on 2 threads")

# A broken description names its file and line and writes nothing; bad usage exits 2.
add_test(NAME lightbake_names_the_bad_line
  COMMAND sh -c "d=$(mktemp -d) && timeout -s KILL 60 \"$0\" -o $d \"$1/yard.ase\" \"$1/broken.bake\" 2>$d/err; r=$?; cat $d/err; test $r -eq 1 && test ! -e $d/suel_lightmap.jpeg; r=$?; rm -rf $d; exit $r" ${LIGHTBAKE} ${LIGHTBAKE_FIXTURES})
set_tests_properties(lightbake_names_the_bad_line PROPERTIES ENVIRONMENT "${LIGHTBAKE_ENV}"
  PASS_REGULAR_EXPRESSION "broken.bake: line 2: lamp: bad or unknown \"colour\"")
add_test(NAME lightbake_bad_usage
  COMMAND sh -c "timeout -s KILL 60 \"$0\" only-one-file; test $? -eq 2 && timeout -s KILL 60 \"$0\" -j 0 a b; test $? -eq 2" ${LIGHTBAKE})

# A description that would bake nothing (a folder, a FIFO, an empty file) is refused
# with its reason (a FIFO without waiting on it) and writes nothing.
add_test(NAME lightbake_refuses_what_bakes_nothing
  COMMAND sh -c "d=$(mktemp -d) && mkdir $d/folder $d/out && mkfifo $d/fifo && : > $d/empty && r=0 && \
for bake in folder:'a folder' fifo:'not a regular file' empty:'names no mesh'; do \
  timeout -s KILL 60 \"$0\" -o $d/out \"$1/yard.ase\" $d/\${bake%%:*} 2>$d/err; s=$?; \
  { test $s -eq 1 && grep -q \"\${bake#*:}\" $d/err; } || { echo \"\${bake%%:*}: exit $s: $(cat $d/err)\"; r=1; }; \
done; test -z \"$(ls $d/out)\" || r=1; rm -rf $d; exit $r" ${LIGHTBAKE} ${LIGHTBAKE_FIXTURES})
set_tests_properties(lightbake_refuses_what_bakes_nothing PROPERTIES ENVIRONMENT "${LIGHTBAKE_ENV}")

# A missing output folder is made; one that cannot be is said before the bake.
add_test(NAME lightbake_makes_its_output_folder
  COMMAND sh -c "d=$(mktemp -d) && timeout -s KILL 120 \"$0\" -q -j 2 -o $d/new/maps \"$1/yard.ase\" \"$1/yard.bake\" && test -s $d/new/maps/suel_lightmap.jpeg && : > $d/file && timeout -s KILL 60 \"$0\" -q -o $d/file/maps \"$1/yard.ase\" \"$1/yard.bake\" 2>$d/err; s=$?; cat $d/err; test $s -eq 1 && grep -q 'file: not a folder' $d/err; r=$?; rm -rf $d; exit $r" ${LIGHTBAKE} ${LIGHTBAKE_FIXTURES})
set_tests_properties(lightbake_makes_its_output_folder PROPERTIES ENVIRONMENT "${LIGHTBAKE_ENV}")
