#!/usr/bin/env bash
# A contact sheet of the show: frames every few seconds, headless, laid out in a grid
# with their times under them (ImageMagick's montage).
#
#   scripts/contact-sheet.sh [--mode WxH] [--every S] [--from T] [--to T]
#                            [--data DIR] [--columns N] OUT.png
#
# Defaults: 640x480, every 2 s from 0 to 170, 6 columns, thumbnails 320 pixels wide.
# The demo runs at a fixed frame step of 0.04 s, so two sheets of the same build are
# the same pictures. Needs build/kelvane (scripts/build.sh) and montage
# (scripts/install-deps.sh imagemagick).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVANE_BUILD_DIR:-$root/build}

usage() { echo "usage:" >&2; sed -n '5,6p' "$0" | sed 's/^#//' >&2; exit 2; }
mode=640x480 every=2 from=0 to=170 columns=6 data="" out=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --mode) mode=${2:?}; shift 2 ;;
    --every) every=${2:?}; shift 2 ;;
    --from) from=${2:?}; shift 2 ;;
    --to) to=${2:?}; shift 2 ;;
    --data) data=${2:?}; shift 2 ;;
    --columns) columns=${2:?}; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "contact-sheet: unknown option $1" >&2; usage ;;
    *) [[ -z "$out" ]] || usage; out=$1; shift ;;
  esac
done
[[ -n "$out" ]] || usage
for n in "$every" "$from" "$to" "$columns"; do
  [[ "$n" =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "contact-sheet: '$n' is not a number" >&2; exit 2; }
done
[[ "$mode" =~ ^[0-9]+x[0-9]+$ ]] || { echo "contact-sheet: --mode takes WxH, not '$mode'" >&2; exit 2; }
awk -v e="$every" 'BEGIN { exit !(e > 0) }' || { echo "contact-sheet: --every must be above 0" >&2; exit 2; }
command -v montage >/dev/null && command -v mogrify >/dev/null || { echo "contact-sheet: needs ImageMagick's montage (scripts/install-deps.sh imagemagick)" >&2; exit 1; }
[[ -x "$build/kelvane" ]] || { echo "contact-sheet: no $build/kelvane (run scripts/build.sh)" >&2; exit 1; }
[[ -z "$data" || -d "$data" ]] || { echo "contact-sheet: $data is not a folder" >&2; exit 1; }

frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
times=$(awk -v a="$from" -v b="$to" -v s="$every" 'BEGIN { for (t = a; t <= b + 1e-6; t += s) printf "%g\n", t }')
args=(--mode "$mode" --windowed --frame-step 0.04)
[[ -n "$data" ]] && args+=(--data "$data")
# A sheet of a later part begins the show just before it.
if awk -v a="$from" 'BEGIN { exit !(a >= 1) }'; then args+=(--start-at "$(awk -v a="$from" 'BEGIN { print a - 0.5 }')"); fi
last=0
while read -r t; do
  # A shot at 0 would catch the loading screen: the first frame of the show is later.
  shot=$(awk -v t="$t" 'BEGIN { printf "%g", (t < 0.04 ? 0.04 : t) }')
  args+=(--shot "$shot=$frames/$(printf '%08.2f' "$t").png")
  last=$shot
done <<< "$times"
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
"$build/kelvane" "${args[@]}" --quit-at "$(awk -v t="$last" 'BEGIN { print t + 0.1 }')" 2>"$frames/stderr" || {
  echo "contact-sheet: the demo failed:" >&2; cat "$frames/stderr" >&2; exit 1; }

# Thumbnails first: ImageMagick's limits refuse many large frames in one montage.
mogrify -resize 320x320 "$frames"/*.png 2>/dev/null || { echo "contact-sheet: the demo saved no frame" >&2; exit 1; }
labelled=()
for f in "$frames"/*.png; do
  labelled+=(-label "$(basename "$f" .png | sed 's/^0*\([0-9]\)/\1/') s" "$f")
done
[[ ${#labelled[@]} -gt 0 ]] || { echo "contact-sheet: the demo saved no frame" >&2; exit 1; }
montage "${labelled[@]}" -tile "${columns}x" -geometry 320x+4+4 -background '#202020' -fill '#d0d0d0' \
  -pointsize 14 "$out"
echo "$out: $(( ${#labelled[@]} / 3 )) frames, $mode, every $every s from $from to $to"
