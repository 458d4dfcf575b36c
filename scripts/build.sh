#!/usr/bin/env bash
# Configures and builds into build/ (or $KELVANE_BUILD_DIR). Extra arguments go to CMake.
#
# The build type and the CMake arguments of the last configure are kept in the build
# folder; a call with others configures afresh (options left out return to their
# defaults), so a second call with other -D options never silently keeps the first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'TEXT'
Usage: scripts/build.sh [--target NAME]... [CMAKE_ARGUMENT]...
Configures Kelvane with CMake (Ninja) and builds it into build/.
  --target NAME   build only NAME and what it needs (repeatable), for example
                  kelvane: the demo with its data archive (what ./run.sh builds)
  -h, --help      this text
Other arguments go to CMake's configure (-DKELVANE_SANITIZE=ON, ...); a call with
other arguments than the last configure's configures afresh.
Environment: KELVANE_BUILD_DIR (default build/), KELVANE_BUILD_TYPE (default
RelWithDebInfo).
TEXT
}

targets=()
cmake_arguments=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --target=*) targets+=("${1#--target=}"); shift ;;
    --target)
      if [[ $# -lt 2 || -z "$2" ]]; then
        echo "build.sh: --target needs a name" >&2
        echo "Try 'scripts/build.sh --help' for more information." >&2
        exit 2
      fi
      targets+=("$2"); shift 2 ;;
    *) cmake_arguments+=("$1"); shift ;;
  esac
done

build=${KELVANE_BUILD_DIR:-$root/build}
type=${KELVANE_BUILD_TYPE:-RelWithDebInfo}
stamp="$build/.kelvane-configure"
signature=$(printf '%q ' "type=$type" "${cmake_arguments[@]}")
if [[ ! -f "$build/build.ninja" || ! -f "$stamp" || "$(cat "$stamp")" != "$signature" ]]; then
  rm -f "$build/CMakeCache.txt"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${cmake_arguments[@]}"
  printf '%s\n' "$signature" > "$stamp"
fi
if [[ ${#targets[@]} -gt 0 ]]; then
  cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
else
  cmake --build "$build" -j "$(nproc)"
fi
