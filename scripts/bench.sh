#!/usr/bin/env bash
# Builds and runs the benchmarks (on demand; they are not tests). Installs Google
# Benchmark, and assimp for the loader comparison (the library for the in-process
# figures, the command for the whole-process ones). Arguments: names of benchmarks to
# run (default: all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ "${1:-}" == "-h" || "${1:-}" == "--help" ]]; then
  cat <<'TEXT'
Usage: scripts/bench.sh [BENCHMARK]...
Installs Google Benchmark and assimp, builds everything into build/ and runs the
named benchmarks of build/bench/ (default: every one). Benchmarks are run on demand,
never by the tests; their figures go to bench/RESULTS.md with the date, the machine
and the command.
Environment: KELVANE_BUILD_DIR (default build/).
TEXT
  exit 0
fi
build=${KELVANE_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh" libbenchmark-dev libassimp-dev assimp-utils libsdl2-image-dev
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
for name in "${names[@]}"; do
  if [[ ! -x "$build/bench/$name" || "$name" == */* ]]; then
    echo "bench.sh: no benchmark named $name in $build/bench" >&2
    echo "Try 'scripts/bench.sh --help' for more information." >&2
    exit 2
  fi
done
cd "$build"
for name in "${names[@]}"; do
  echo "== $name"
  "$build/bench/$name"
done
