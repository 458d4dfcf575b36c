#!/usr/bin/env bash
# Fuzzes the archive reader, the scene loaders and the image decoders with
# libFuzzer (clang), each for SECONDS (default 60). Crashes are written to build-fuzz/crash-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$root/scripts/install-deps.sh" clang libclang-rt-dev
build="$root/build-fuzz"
if [[ ! -f "$build/build.ninja" ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVANE_FUZZ=ON -DKELVANE_TESTS=OFF -DKELVANE_BENCH=OFF
fi
cmake --build "$build" -j "$(nproc)" --target fuzz_archive fuzz_scene fuzz_image
export ASAN_OPTIONS=detect_leaks=0
cd "$build"
mkdir -p corpus/archive corpus/scene corpus/image
cp "$root"/../shared/ase-samples/*.[aA][sS][eE] corpus/scene/ 2>/dev/null || true
cp "$root"/fuzz/seeds/image/* corpus/image/
./fuzz/fuzz_archive -max_total_time="$seconds" -timeout=10 corpus/archive
./fuzz/fuzz_scene -max_total_time="$seconds" -timeout=10 -max_len=65536 corpus/scene
./fuzz/fuzz_image -max_total_time="$seconds" -timeout=10 -max_len=65536 -rss_limit_mb=4096 corpus/image
