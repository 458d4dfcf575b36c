#!/usr/bin/env bash
# The Debian package end to end: built with CPack from the build tree, unpacked into a
# scratch root (as dpkg would install it, without touching the system), then the
# installed demo started headless from another folder: it must find the archive at
# the end of its executable and its fonts in share/kelvane, and record a clip.
# Usage: package_test.sh BUILD_DIR CPACK. Exit 77 (skipped) without dpkg-deb.
set -euo pipefail
build=$1
cpack=$2
command -v dpkg-deb >/dev/null || { echo "no dpkg-deb: skipped"; exit 77; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

timeout -s KILL 300 "$cpack" -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(ls "$scratch"/out/kelvane_*.deb 2>/dev/null | head -1)
[[ -f "$deb" ]] || fail "no kelvane_*.deb made"

fields=$(dpkg-deb -f "$deb" Package Section Depends)
grep -q '^Package: kelvane$' <<<"$fields" || fail "package name: $fields"
grep -q 'libsdl2' <<<"$fields" || fail "the libraries are not among its dependencies: $fields"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/kelvane usr/bin/vfspack usr/bin/aseview usr/bin/itcompose usr/bin/snowicon \
            usr/share/applications/kelvane.desktop usr/share/icons/hicolor/256x256/apps/kelvane.png \
            usr/share/icons/hicolor/16x16/apps/kelvane.png usr/share/doc/kelvane/README.md; do
  [[ -e "$root/$file" ]] || fail "$file is not in the package"
done
grep -q '^Exec=kelvane$' "$root/usr/share/applications/kelvane.desktop" || fail "the desktop entry does not start kelvane"
grep -q '^Icon=kelvane$' "$root/usr/share/applications/kelvane.desktop" || fail "the desktop entry has no icon"
cmp -s "$root/usr/bin/kelvane" "$build/kelvane" || fail "the installed demo differs from the built one (stripped?)"
for font in $(cd "$build" && ls Evita.ttf scroller_font.ttf 2>/dev/null); do
  [[ -f "$root/usr/share/kelvane/$font" ]] || fail "the font $font is not in the package"
done

# Started from an unrelated folder, headless.
mkdir "$scratch/elsewhere"
cd "$scratch/elsewhere"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
if ! timeout -s KILL 300 "$root/usr/bin/kelvane" --record clip.mp4 --mode 320x240 --quit-at 1 --quiet 2>"$scratch/run.log"; then
  cat "$scratch/run.log"
  fail "the installed demo did not run"
fi
[[ -s clip.mp4 ]] || fail "the installed demo wrote no video"
echo "package test: $(basename "$deb") installs and runs"
