#!/usr/bin/env bash
# Fuzzes the archive reader, the scene loaders and the image decoders with libFuzzer
# (clang), each for SECONDS (default 60). Crashes are written to build-fuzz/crash-*.
#
# The archive corpus starts from archives vfspack makes of the repository's own data
# folders; the scene corpus from the test fixtures and, when ../shared is beside the
# clone, the real modeller exports; the image corpus from fuzz/seeds/image (small
# JPEG, PNG, BMP and TGA files of every kind the decoders take, made with the
# engine's own writers and the tests' file builders). Every target runs even when an
# earlier one found a crash; the exit status is then 1. The targets' scratch files
# stay in a folder of this run, removed at the end.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$root/scripts/install-deps.sh" clang libclang-rt-dev || exit 1
build="$root/build-fuzz"
if [[ ! -f "$build/build.ninja" ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVANE_FUZZ=ON -DKELVANE_TESTS=OFF -DKELVANE_BENCH=OFF || exit 1
fi
cmake --build "$build" -j "$(nproc)" --target fuzz_archive fuzz_scene fuzz_image vfspack || exit 1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
cd "$build" || exit 1
mkdir -p corpus/archive corpus/scene corpus/image

# Seeds: whole archives of small real trees (the packer's own output, every layout
# rule in use) and every scene text at hand.
for dir in "$root/tests/fixtures/scene" "$root/content/data" "$root/tests/music/fixtures"; do
  [[ -d "$dir" ]] || continue
  "$build/tools/vfspack/vfspack" --quiet create "corpus/archive/seed-$(basename "$dir").vfs" "$dir" ||
    echo "fuzz.sh: cannot pack $dir as a seed" >&2
done
cp "$root"/tests/fixtures/scene/*.ase corpus/scene/
cp "$root"/fuzz/seeds/image/* corpus/image/
samples="$root/../shared/ase-samples"
if compgen -G "$samples/*.[aA][sS][eE]" > /dev/null; then
  cp "$samples"/*.[aA][sS][eE] corpus/scene/
else
  echo "fuzz.sh: no ASE samples in $samples; the scene corpus starts from the test fixtures only" >&2
fi

status=0
run() {
  local name=$1
  shift
  echo "== $name"
  if ! "./fuzz/$name" -max_total_time="$seconds" -timeout=10 "$@"; then
    echo "fuzz.sh: $name stopped on a finding (see build-fuzz/crash-* and the log above)" >&2
    status=1
  fi
}
run fuzz_archive corpus/archive
run fuzz_scene -max_len=65536 corpus/scene
run fuzz_image -max_len=65536 -rss_limit_mb=4096 corpus/image
exit $status
