#!/usr/bin/env bash
# Builds the thread tests under ThreadSanitizer in build-tsan/ and runs them: the
# camera script's thread (cuts on the scene clock, stop and join, lockstep), the
# scene's camera switch from another thread and the ASE loader's helper thread (long
# lists read on two threads). Not part of ./test.sh (a third build); run it after
# touching the camera script, the scene's shared state, the event or the list reading.
# Reports inside Mesa's own libraries are suppressed (scripts/tsan.supp says which).
# Extra arguments go to the test programs (e.g. --gtest_repeat=5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVANE_TSAN_DIR:-$root/build-tsan}
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp ${TSAN_OPTIONS:-}"

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_TSAN=ON -DKELVANE_BENCH=OFF
fi
cmake --build "$build" -j "$(nproc)" --target test_figures test_scene

run() {
  echo "== $*"
  timeout -s KILL 600 "$@"
}
run "$build/tests/test_figures" --gtest_filter='ManualResetEvent.*:CameraScriptRun.*:CameraScriptLockstep.*' "$@"
run "$build/tests/test_scene" --gtest_filter='*Thread*:*Switch*:SceneParallelLoad.*' "$@"
echo "== ThreadSanitizer: no reports"
