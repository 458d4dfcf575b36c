#!/usr/bin/env bash
# Sets everything up (packages, build) and runs every test, headless: once on the
# normal build, then again on a build with AddressSanitizer and UndefinedBehavior-
# Sanitizer (KELVANE_SANITIZE=0 skips that second run). Arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
if [[ "${1:-}" == "-h" || "${1:-}" == "--help" ]]; then
  cat <<'TEXT'
Usage: ./test.sh [CTEST_ARGUMENT]...
Installs what the build and the tests need, builds everything into build/ and runs
every test headless with CTest; then builds build-sanitize/ with AddressSanitizer
and UndefinedBehaviorSanitizer and runs them all again there. Arguments go to both
ctest runs, for example -R CommandLine to run some tests only.
Environment: KELVANE_SANITIZE=0 leaves out the sanitizer run; KELVANE_BUILD_DIR
names another folder than build/ for the first.
TEXT
  exit 0
fi
"$root/scripts/install-deps.sh" --tests
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

# A build configured before GoogleTest was installed (by ./run.sh) left the tests
# out: configure it again now that it is there.
reconfigure_for_tests() {
  local build=$1
  if [[ -f "$build/CMakeCache.txt" ]] && grep -q '^KELVANE_TESTS_LEFT_OUT:INTERNAL=ON' "$build/CMakeCache.txt"; then
    cmake "$build" > /dev/null
  fi
}

# Without a filter of the caller's, a run that finds no test at all is a failure.
no_tests=()
[[ $# -eq 0 ]] && no_tests=(--no-tests=error)

build=${KELVANE_BUILD_DIR:-$root/build}
reconfigure_for_tests "$build"
"$root/scripts/build.sh"
(cd "$build" && ctest --output-on-failure "${no_tests[@]}" -j "$(nproc)" "$@")

if [[ "${KELVANE_SANITIZE:-1}" != 0 ]]; then
  echo "== again under AddressSanitizer and UndefinedBehaviorSanitizer"
  reconfigure_for_tests "$root/build-sanitize"
  KELVANE_BUILD_DIR="$root/build-sanitize" KELVANE_BUILD_TYPE=Debug \
    "$root/scripts/build.sh" -DKELVANE_SANITIZE=ON -DKELVANE_BENCH=OFF
  cd "$root/build-sanitize"
  if ! ctest --output-on-failure "${no_tests[@]}" -j "$(nproc)" "$@"; then
    # The leak checker's thread tracer now and then crashes at a program's exit, when
    # it races the teardown of another thread ("LeakSanitizer has encountered a fatal
    # error", after the test itself passed). When that is the only way tests failed,
    # they run once more; any other failure stands.
    failed=$(wc -l < Testing/Temporary/LastTestsFailed.log)
    tracer=$(grep -c "LeakSanitizer has encountered a fatal error" Testing/Temporary/LastTest.log || true)
    [[ "$failed" -gt 0 && "$tracer" -ge "$failed" ]] || exit 1
    echo "== $failed test(s) failed only by the leak checker's tracer crashing; once more"
    ctest --output-on-failure --rerun-failed "$@"
  fi
fi
