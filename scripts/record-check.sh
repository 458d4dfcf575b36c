#!/usr/bin/env bash
# The recording checked as a release is, on the whole show (it takes a while): the
# tests of tests/record with KELVANE_RECORD_FULL=1, which record the full show at
# 640x480 and 30 fps (twice, to compare), compare its frames at 10, 65 and 150 s with
# --shot pictures, find the music's sections in it, and hold a --start-at 120
# recording against it. What they measure (PSNR, offsets) is printed as they go.
# Arguments go to the test program (--gtest_filter=...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVANE_BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy KELVANE_RECORD_FULL=1
cd "$build"
exec "$build/tests/test_record" "$@"
