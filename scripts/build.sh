#!/usr/bin/env bash
# Configures and builds into build/ (or $KELVANE_BUILD_DIR). Extra arguments go to CMake.
#
# The build type and the CMake arguments of the last configure are kept in the build
# folder; a call with others configures afresh (options left out return to their
# defaults), so a second call with other -D options never silently keeps the first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVANE_BUILD_DIR:-$root/build}
type=${KELVANE_BUILD_TYPE:-RelWithDebInfo}
stamp="$build/.kelvane-configure"
signature=$(printf '%q ' "type=$type" "$@")
if [[ ! -f "$build/build.ninja" || ! -f "$stamp" || "$(cat "$stamp")" != "$signature" ]]; then
  rm -f "$build/CMakeCache.txt"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
  printf '%s\n' "$signature" > "$stamp"
fi
cmake --build "$build" -j "$(nproc)"
