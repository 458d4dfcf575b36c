# aseview end to end: counts, a refused scene, bad usage, a compiled round trip and a
# picture. Each run is bounded by timeout. The runs on the real modeller exports
# skip (exit 77, one line) when the samples folder is missing.
set(ASEVIEW $<TARGET_FILE:aseview>)
set(ASE_SAMPLES ${KELVANE_SHARED_DIR}/ase-samples)
set(ASEVIEW_ENV "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
set(NEEDS_SAMPLES "test -d \"${ASE_SAMPLES}\" || { echo \"skipped: no ASE samples: expected in ${ASE_SAMPLES}\"; exit 77; }")

# aseview_sample_test(NAME SCRIPT [PROPERTIES...]): SCRIPT runs under sh with $0 =
# aseview and $1 = the samples folder.
function(aseview_sample_test name script)
  add_test(NAME ${name} COMMAND sh -c "${NEEDS_SAMPLES}; ${script}" ${ASEVIEW} ${ASE_SAMPLES})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ASEVIEW_ENV}" SKIP_RETURN_CODE 77 ${ARGN})
endfunction()

aseview_sample_test(aseview_info
  "timeout -s KILL 60 \"$0\" \"$1/ThreeCubesGreen.ASE\" --info"
  PASS_REGULAR_EXPRESSION "^materials: 3\nsubmaterials: 0\nmeshes: 3\nhalos: 0\nbounding volumes: 0\ncameras: 1\nlights: 0\nvertices: 24\nfaces: 36\ntexture coordinates: 0\n$")

# Refused with status 1 and the "file:line:" message (a missing file exits 1 too,
# so the status alone proves nothing).
aseview_sample_test(aseview_refuses_broken_scene
  "timeout -s KILL 60 \"$0\" \"$1/InvalidUVIndex.ase\" --info 2>&1; test $? -eq 1 && echo refused"
  PASS_REGULAR_EXPRESSION "InvalidUVIndex.ase:35: .*refused")
aseview_sample_test(aseview_names_file_and_line
  "timeout -s KILL 60 \"$0\" \"$1/InvalidUVIndex.ase\" --info"
  PASS_REGULAR_EXPRESSION "InvalidUVIndex.ase:35: ")

add_test(NAME aseview_bad_usage
  COMMAND sh -c "timeout -s KILL 60 \"$0\" --size 0x0 scene.ase; test $? -eq 2 && timeout -s KILL 60 \"$0\"; test $? -eq 2" ${ASEVIEW})
set_tests_properties(aseview_bad_usage PROPERTIES ENVIRONMENT "${ASEVIEW_ENV}")

aseview_sample_test(aseview_compiled_round_trip
  "d=$(mktemp -d) && timeout -s KILL 60 \"$0\" \"$1/MotionCaptureROM.ase\" --save $d/s.q7x && timeout -s KILL 60 \"$0\" $d/s.q7x --info > $d/b && timeout -s KILL 60 \"$0\" \"$1/MotionCaptureROM.ase\" --info > $d/a && cmp $d/a $d/b; r=$?; rm -rf $d; exit $r")

aseview_sample_test(aseview_png
  "d=$(mktemp -d) && timeout -s KILL 60 \"$0\" \"$1/CameraRollAnimWithChildObject.ase\" --time 1.5 --size 200x150 --png $d/p.png && test -s $d/p.png; r=$?; rm -rf $d; exit $r")

# Counting and saving open no window: they work where no video driver can start.
add_test(NAME aseview_info_and_save_need_no_window
  COMMAND sh -c "d=$(mktemp -d) && timeout -s KILL 60 \"$0\" \"$1\" --save $d/s.q7x && timeout -s KILL 60 \"$0\" \"$1\" --info; r=$?; test -s $d/s.q7x || r=1; rm -rf $d; exit $r"
          ${ASEVIEW} ${CMAKE_SOURCE_DIR}/tests/fixtures/scene/small.ase)
set_tests_properties(aseview_info_and_save_need_no_window PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=nowhere;SDL_AUDIODRIVER=dummy"
  PASS_REGULAR_EXPRESSION "^materials: 3\nsubmaterials: 2\nmeshes: 4\nhalos: 1\nbounding volumes: 1\ncameras: 2\nlights: 2\nvertices: 7\nfaces: 4\ntexture coordinates: 2\n$")
# test_aseview (aseview_test.cpp) runs the viewer itself: it must be built first.
add_dependencies(test_aseview aseview)
