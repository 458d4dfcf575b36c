#!/usr/bin/env bash
# Builds and runs the benchmarks (on demand; they are not tests). Installs assimp for
# the loader comparison (the library for the in-process figures, the command for the
# whole-process ones). Arguments: names of benchmarks to run (default: all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVANE_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh" libassimp-dev assimp-utils
"$root/scripts/build.sh"
cmake "$build" >/dev/null          # find assimp if it arrived after the first configure
cmake --build "$build" -j "$(nproc)"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
names=("$@")
if [[ ${#names[@]} -eq 0 ]]; then
  # peak_runner and present_clock.so are the benchmarks' helpers, not benchmarks.
  for exe in "$build"/bench/*; do
    name=$(basename "$exe")
    [[ -f "$exe" && -x "$exe" && "$name" != peak_runner && "$name" != *.so ]] && names+=("$name")
  done
fi
cd "$build"
for name in "${names[@]}"; do
  echo "== $name"
  "$build/bench/$name"
done
