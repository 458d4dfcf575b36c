#!/usr/bin/env bash
# Sets everything up (packages, build) and runs every test, headless: once on the
# normal build, then again on a build with AddressSanitizer and UndefinedBehavior-
# Sanitizer (KELVANE_SANITIZE=0 skips that second run). Arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

"$root/scripts/build.sh"
(cd "${KELVANE_BUILD_DIR:-$root/build}" && ctest --output-on-failure -j "$(nproc)" "$@")

if [[ "${KELVANE_SANITIZE:-1}" != 0 ]]; then
  echo "== again under AddressSanitizer and UndefinedBehaviorSanitizer"
  KELVANE_BUILD_DIR="$root/build-sanitize" KELVANE_BUILD_TYPE=Debug \
    "$root/scripts/build.sh" -DKELVANE_SANITIZE=ON -DKELVANE_BENCH=OFF
  cd "$root/build-sanitize"
  if ! ctest --output-on-failure -j "$(nproc)" "$@"; then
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
