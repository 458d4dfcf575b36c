#!/usr/bin/env bash
# How well the credits read, moment by moment: the show is run twice over the
# credits, headless, once with the shipped message and once with its lines blanked,
# and tools/creditcontrast measures every line of the middle half of each frame
# against the pixels round its glyphs (WCAG's contrast ratio; 4.5:1 is AA).
#
#   scripts/credits-contrast.sh [--mode WxH] [--every S] [--from T] [--to T]
#                               [--chunk S] [-- DEMO OPTIONS...]
#
# Defaults: 640x480, every frame of a 25 fps show (0.04 s) from 114.5 to 160 s (the
# credits' start to the fade), run in chunks of 4 s so that the frames never fill the
# disk. Options after -- go to the demo (--msaa 4, say). Prints the lowest ratio of
# each chunk and of the whole sweep; exits 1 when a line is under 4.5:1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVANE_BUILD_DIR:-$root/build}
[[ -d "$build" ]] || { echo "credits-contrast: no build folder $build (run scripts/build.sh)" >&2; exit 1; }
build=$(cd "$build" && pwd)   # the data links below must hold from anywhere

usage() { echo "usage:" >&2; sed -n '7,8p' "$0" | sed 's/^#//' >&2; exit 2; }
mode=640x480 every=0.04 from=114.5 to=160 chunk=4 extra=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --mode) mode=${2:?}; shift 2 ;;
    --every) every=${2:?}; shift 2 ;;
    --from) from=${2:?}; shift 2 ;;
    --to) to=${2:?}; shift 2 ;;
    --chunk) chunk=${2:?}; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "credits-contrast: unknown argument $1" >&2; usage ;;
  esac
done
for n in "$every" "$from" "$to" "$chunk"; do
  [[ "$n" =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "credits-contrast: '$n' is not a number" >&2; exit 2; }
done
[[ "$mode" =~ ^[0-9]+x[0-9]+$ ]] || { echo "credits-contrast: --mode takes WxH, not '$mode'" >&2; exit 2; }
awk -v e="$every" -v c="$chunk" 'BEGIN { exit !(e > 0 && c >= e) }' ||
  { echo "credits-contrast: --every must be above 0 and --chunk at least as long" >&2; exit 2; }
for program in kelvane tools/creditcontrast/creditcontrast; do
  [[ -x "$build/$program" ]] || { echo "credits-contrast: no $build/$program (run scripts/build.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Two data folders of links to the build's files: the message as shipped, and blanked.
for kind in shown blanked; do
  mkdir -p "$work/$kind"
  for f in "$build"/data/*; do [[ "$(basename "$f")" == message.txt ]] || ln -s "$f" "$work/$kind/"; done
done
cp "$build/data/message.txt" "$work/shown/message.txt"
tr -cd '\n' < "$build/data/message.txt" > "$work/blanked/message.txt"

unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
lowest="" lowestAt="" frames=0 lines=0
for start in $(awk -v a="$from" -v b="$to" -v c="$chunk" 'BEGIN { for (t = a; t < b - 1e-6; t += c) printf "%g\n", t }'); do
  end=$(awk -v s="$start" -v c="$chunk" -v b="$to" 'BEGIN { e = s + c; printf "%g", (e > b ? b : e) }')
  times=$(awk -v a="$start" -v b="$end" -v s="$every" 'BEGIN { for (t = a; t < b - 1e-6; t += s) printf "%.3f\n", t }')
  for kind in shown blanked; do
    mkdir -p "$work/$kind-frames"
    args=(--data "$work/$kind" --mode "$mode" --windowed --frame-step 0.04 --start-at "$(awk -v s="$start" 'BEGIN { print (s > 0.5 ? s - 0.5 : 0) }')")
    while read -r t; do args+=(--shot "$t=$work/$kind-frames/$t.png"); done <<< "$times"
    "$build/kelvane" "${args[@]}" "${extra[@]}" --quit-at "$end" </dev/null >/dev/null 2>"$work/$kind.err" &
  done
  failed=0
  wait %1 || failed=1
  wait %2 || failed=1
  if [[ $failed -ne 0 ]]; then
    echo "credits-contrast: the demo failed:" >&2; cat "$work/shown.err" "$work/blanked.err" >&2; exit 1
  fi
  chunkLow=""
  while read -r t; do
    out=$("$build/tools/creditcontrast/creditcontrast" "$work/shown-frames/$t.png" "$work/blanked-frames/$t.png") || {
      echo "credits-contrast: cannot measure the frame at $t s" >&2; exit 1; }
    frames=$((frames + 1))
    lines=$((lines + $(grep -c '^\*' <<< "$out" || true)))
    low=$(sed -n 's/^lowest \([0-9.]*\):1$/\1/p' <<< "$out")
    [[ -n "$low" ]] || continue
    if [[ -z "$chunkLow" ]] || awk -v a="$low" -v b="$chunkLow" 'BEGIN { exit !(a < b) }'; then chunkLow=$low; fi
    if [[ -z "$lowest" ]] || awk -v a="$low" -v b="$lowest" 'BEGIN { exit !(a < b) }'; then lowest=$low lowestAt=$t; fi
  done <<< "$times"
  echo "$start-$end s: lowest ${chunkLow:-(no line)}:1"
  rm -rf "$work/shown-frames" "$work/blanked-frames"
done
echo "$mode: lowest ${lowest:-(no line)}:1 at ${lowestAt:--} s, $frames frames, $lines lines measured"
[[ -z "$lowest" ]] || awk -v a="$lowest" 'BEGIN { exit !(a >= 4.5) }'
