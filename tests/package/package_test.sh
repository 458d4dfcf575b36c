#!/usr/bin/env bash
# The Debian packages end to end: built with CPack from the build tree, each checked
# as dpkg and lintian see it (the split between the demo and the development files,
# their dependencies, the copyright file and changelog every package carries, a
# stripped demo that keeps its data archive), then unpacked into a scratch root (as
# dpkg would install them, without touching the system) and the installed demo
# started headless from another folder: it must find the archive at the end of its
# executable and its fonts through share/kelvane, and record a clip.
# Usage: package_test.sh BUILD_DIR CPACK. Exit 77 (skipped) without dpkg-deb.
set -euo pipefail
build=$1
cpack=$2
command -v dpkg-deb >/dev/null || { echo "no dpkg-deb: skipped"; exit 77; }
command -v lintian >/dev/null || { echo "package test: lintian is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

timeout -s KILL 300 "$cpack" -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
demo=$(ls "$scratch"/out/kelvane_*.deb 2>/dev/null | head -1)
dev=$(ls "$scratch"/out/kelvane-dev_*.deb 2>/dev/null | head -1)
[[ -f "$demo" ]] || fail "no kelvane_*.deb made"
[[ -f "$dev" ]] || fail "no kelvane-dev_*.deb made"

# What dpkg-deb -I shows: names, sections, versions, dependencies.
field() { dpkg-deb -f "$1" "$2"; }
version=$(field "$demo" Version)
[[ "$(field "$dev" Version)" == "$version" ]] || fail "the two packages have different versions"
[[ "$(field "$demo" Package)" == kelvane && "$(field "$dev" Package)" == kelvane-dev ]] || fail "package names"
[[ "$(field "$demo" Section)" == graphics ]] || fail "kelvane's section: $(field "$demo" Section)"
[[ "$(field "$dev" Section)" == libdevel ]] || fail "kelvane-dev's section: $(field "$dev" Section)"
demo_depends=$(field "$demo" Depends)
dev_depends=$(field "$dev" Depends)
for wanted in libsdl2 fonts-leckerli-one fonts-open-sans libgl1-mesa-dri; do
  grep -q "$wanted" <<<"$demo_depends" || fail "kelvane does not depend on $wanted: $demo_depends"
done
! grep -qi embree <<<"$demo_depends" || fail "kelvane depends on Embree, which only lightbake uses: $demo_depends"
# FFmpeg is loaded only to record, out of the library scan's sight: recommended.
demo_recommends=$(field "$demo" Recommends)
for wanted in libavformat libavcodec libswscale libswresample libavutil; do
  grep -q "$wanted[0-9]" <<<"$demo_recommends" || fail "kelvane does not recommend $wanted: $demo_recommends"
done
for wanted in libembree libsdl2-dev libglu1-mesa-dev libopenmpt-dev; do
  grep -q "$wanted" <<<"$dev_depends" || fail "kelvane-dev does not depend on $wanted: $dev_depends"
done

# Lintian: no error in either package.
lintian --no-tag-display-limit "$demo" "$dev" >"$scratch/lintian.log" 2>&1 || true
if grep -q '^E: ' "$scratch/lintian.log"; then
  grep '^E: ' "$scratch/lintian.log"
  fail "lintian reports errors"
fi

root=$scratch/root
dpkg-deb -x "$demo" "$root"
dpkg-deb -x "$dev" "$scratch/dev"
for file in usr/bin/kelvane usr/share/applications/kelvane.desktop usr/share/icons/hicolor/256x256/apps/kelvane.png \
            usr/share/icons/hicolor/16x16/apps/kelvane.png usr/share/doc/kelvane/README.md; do
  [[ -e "$root/$file" ]] || fail "$file is not in kelvane"
done
for tool in aseview figurepath itcompose lightbake scenegen vfspack; do
  [[ -x "$scratch/dev/usr/bin/$tool" ]] || fail "usr/bin/$tool is not in kelvane-dev"
  [[ ! -e "$root/usr/bin/$tool" ]] || fail "usr/bin/$tool is in kelvane, not only in kelvane-dev"
done
for file in include/kelvane/engine/scene/scene.h include/kelvane/demo/snowfall.h include/kelvane/app/player.h \
            pkgconfig/kelvane.pc cmake/Kelvane/KelvaneConfig.cmake libkelvane_core.a; do
  [[ -n "$(find "$scratch/dev/usr" -path "*/$file")" ]] || fail "$file is not in kelvane-dev"
done
[[ ! -e "$root/usr/bin/snowicon" && ! -e "$scratch/dev/usr/bin/snowicon" ]] || fail "snowicon is packaged"
grep -q '^Exec=kelvane$' "$root/usr/share/applications/kelvane.desktop" || fail "the desktop entry does not start kelvane"
grep -q '^Icon=kelvane$' "$root/usr/share/applications/kelvane.desktop" || fail "the desktop entry has no icon"

# Each package's copyright file (machine-readable) and changelog (gzip -9n, the
# package's version in its newest entry).
for tree in "$root/usr/share/doc/kelvane" "$scratch/dev/usr/share/doc/kelvane-dev"; do
  head -1 "$tree/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "${tree#$scratch/}/copyright is not machine-readable"
  gzip -t "$tree/changelog.gz" || fail "${tree#$scratch/}/changelog.gz is not gzip"
  zcat "$tree/changelog.gz" | head -1 | grep -q "^kelvane ($version) " || fail "the changelog's newest entry is not $version"
done

# The demo stripped, with the archive still at its end.
if readelf -S "$root/usr/bin/kelvane" | grep -q '\.symtab\|\.debug_info'; then
  fail "usr/bin/kelvane is not stripped"
fi
cmp -s <("$build/tools/vfspack/vfspack" list "$root/usr/bin/kelvane") <("$build/tools/vfspack/vfspack" list "$build/kelvane") ||
  fail "the installed demo's archive differs from the built one's"

# The fonts: links into the font packages' folders, as Debian installs them.
for font in Evita.ttf scroller_font.ttf; do
  link=$root/usr/share/kelvane/$font
  [[ -L "$link" ]] || fail "usr/share/kelvane/$font is not a link to a font package"
  [[ -f "$(realpath -m "/usr/share/kelvane/$(readlink "$link")")" ]] ||
    fail "$font links to $(readlink "$link"), which no installed font package holds"
done

# Started from an unrelated folder, headless, with the font packages "installed":
# the scratch root's share/fonts is the system's.
ln -s /usr/share/fonts "$root/usr/share/fonts"
mkdir "$scratch/elsewhere"
cd "$scratch/elsewhere"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
if ! timeout -s KILL 300 "$root/usr/bin/kelvane" --record clip.mp4 --mode 320x240 --quit-at 1 --quiet 2>"$scratch/run.log"; then
  cat "$scratch/run.log"
  fail "the installed demo did not run"
fi
[[ -s clip.mp4 ]] || fail "the installed demo wrote no video"
if grep -qi "font" "$scratch/run.log"; then
  cat "$scratch/run.log"
  fail "the installed demo had trouble with its fonts"
fi
echo "package test: $(basename "$demo") and $(basename "$dev") install and run"
