#!/usr/bin/env bash
# The engine as another project uses it: the build installed into a scratch prefix,
# each example copied from the installed documentation into a folder of its own and
# configured against that prefix alone (nothing may lead back into the source tree),
# built and run headless. hello must draw a picture that is not blank; glade must
# play to its end by itself and record itself to a video with sound.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR MEDIA_CHECK
set -euo pipefail
build=$1
source=$2
check=$3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install failed"; }

# Every installed header finds what it includes among the installed headers.
includes=$prefix/include/kelvane
[[ -f "$includes/engine/scene/scene.h" ]] || fail "no engine headers under include/kelvane"
missing=0
while IFS= read -r header; do
  while IFS= read -r included; do
    if [[ ! -f "$includes/$included" ]]; then
      echo "install test: ${header#$includes/} includes $included, which is not installed" >&2
      missing=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$header")
done < <(find "$includes" -name '*.h')
[[ $missing == 0 ]] || fail "make those headers public (kelvane_install_library) or keep them out of public ones"
for private in engine/scene/ase_loader.h engine/platform/offscreen_gl.h demo/demo.h; do
  [[ ! -e "$includes/$private" ]] || fail "the private header $private was installed"
done

examples=$prefix/share/doc/kelvane-dev/examples
jobs=$(nproc)
for example in hello glade; do
  [[ -d "$examples/$example" ]] || fail "the example $example is not installed"
  cp -r "$examples/$example" "$scratch/$example"
  if ! cmake -S "$scratch/$example" -B "$scratch/$example/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
         -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
         >"$scratch/$example.configure.log" 2>&1; then
    cat "$scratch/$example.configure.log"
    fail "$example does not configure against the installed engine"
  fi
  if grep -rlF "$source" "$scratch/$example/build/CMakeCache.txt" "$scratch/$example/build/build.ninja"; then
    fail "the build of $example leads into the source tree $source"
  fi
  if ! cmake --build "$scratch/$example/build" -j "$jobs" >"$scratch/$example.build.log" 2>&1; then
    cat "$scratch/$example.build.log"
    fail "$example does not build against the installed engine"
  fi
done

mkdir "$scratch/run"
cd "$scratch/run"
if ! timeout -s KILL 120 "$scratch/hello/build/hello" --frame-step 0.04 --shot 1=hello.png --quit-at 1 \
       2>"$scratch/hello.log"; then
  cat "$scratch/hello.log"
  fail "hello did not run"
fi
"$check" picture hello.png || fail "hello drew a blank picture"

# No --quit-at: the show ends by itself, and the recording with it.
if ! timeout -s KILL 600 "$scratch/glade/build/bin/glade" --record glade.mkv --mode 320x240 --fps 12 --quiet \
       2>"$scratch/glade.log"; then
  cat "$scratch/glade.log"
  fail "glade did not record itself"
fi
"$check" video glade.mkv 38.5 || fail "glade's video is not the whole show with its sound"
echo "install test: hello and glade build against the installed engine and run"
