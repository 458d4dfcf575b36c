#!/usr/bin/env bash
# The whole show's frames against a replay of its own GL calls (Debian's apitrace):
# the show runs at a fixed step, once plainly and once traced; glretrace replays the
# trace (--benchmark), which is the GL driver's time alone. Loading is taken out of
# both by the same runs ending at their first frame. Each figure is the best of
# KELVANE_TRACE_RUNS runs (default 3): the machine may be busy with other work.
#
#   bench/demo_trace.sh [--data DIR] [--step S] [--mode 800x600]
#
# Run after a build (build/kelvane, or $KELVANE_BUILD_DIR). Prints the show's and the
# replay's milliseconds a frame and their ratio.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVANE_BUILD_DIR:-$root/build}
runs=${KELVANE_TRACE_RUNS:-3}
step=0.1
mode=800x600
data=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --data) data=(--data "$2"); shift 2 ;;
    --step) step=$2; shift 2 ;;
    --mode) mode=$2; shift 2 ;;
    *) echo "usage: $0 [--data DIR] [--step S] [--mode WxH]" >&2; exit 2 ;;
  esac
done
for tool in apitrace eglretrace; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (Debian: apitrace)" >&2; exit 1; }
done
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy WAFFLE_PLATFORM=surfaceless_egl
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"
demo=(./kelvane --mode "$mode" --windowed --frame-step "$step" "${data[@]}")

seconds() { date +%s.%N; }
best() { sort -g | head -1; }

# Wall seconds of a plain run: the whole show, and the run ending at its first frame.
show_run() {
  local start end
  start=$(seconds)
  "${demo[@]}" "$@" >/dev/null 2>"$work/show.err" || { cat "$work/show.err" >&2; exit 1; }
  end=$(seconds)
  echo "$end - $start" | bc -l
}
# Frames and seconds of a replay.
replay() {
  eglretrace --headless --benchmark "$1" 2>/dev/null | sed -n 's/^Rendered \([0-9]*\) frames in \([0-9.]*\) secs.*/\1 \2/p'
}

apitrace trace --api egl --output "$work/show.trace" "${demo[@]}" >/dev/null 2>"$work/trace.err"
apitrace trace --api egl --output "$work/first.trace" "${demo[@]}" --quit-at 0 >/dev/null 2>>"$work/trace.err"
read -r frames _ < <(replay "$work/show.trace")
read -r firstFrames _ < <(replay "$work/first.trace")
[[ -n "${frames:-}" && -n "${firstFrames:-}" ]] || { echo "the replay failed" >&2; cat "$work/trace.err" >&2; exit 1; }

showAll=(); showFirst=(); replayAll=(); replayFirst=()
for ((i = 0; i < runs; i++)); do
  showAll+=("$(show_run)")
  showFirst+=("$(show_run --quit-at 0)")
  replayAll+=("$(replay "$work/show.trace" | cut -d' ' -f2)")
  replayFirst+=("$(replay "$work/first.trace" | cut -d' ' -f2)")
done
n=$((frames - firstFrames))
s=$(printf '%s\n' "${showAll[@]}" | best); s0=$(printf '%s\n' "${showFirst[@]}" | best)
r=$(printf '%s\n' "${replayAll[@]}" | best); r0=$(printf '%s\n' "${replayFirst[@]}" | best)
show_ms=$(echo "($s - $s0) * 1000 / $n" | bc -l)
replay_ms=$(echo "($r - $r0) * 1000 / $n" | bc -l)
printf 'frames            %d (step %s s, %s)\n' "$n" "$step" "$mode"
printf 'show              %.2f ms a frame\n' "$show_ms"
printf 'replay (driver)   %.2f ms a frame\n' "$replay_ms"
printf 'show / replay     %.3f\n' "$(echo "$show_ms / $replay_ms" | bc -l)"
