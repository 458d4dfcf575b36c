#!/bin/sh
# The setup dialog on a real X display (Xvfb), keys sent as a person presses them:
# Escape ends the program with 0 before anything is shown (no window, no shot);
# Return picks 640x480 and the show starts. Exit 77 (skipped) without Xvfb, xdotool
# or xwininfo, or where SDL shows no dialog (no X fonts).
# Usage: setup_dialog_check.sh KELVANE
set -u
kelvane=$1
for tool in Xvfb xdotool xwininfo; do
  command -v $tool > /dev/null || { echo "skipped: no $tool (scripts/install-deps.sh --tests)"; exit 77; }
done
scratch=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$scratch/display" 2> "$scratch/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2> /dev/null; wait $xvfb 2> /dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { cat "$scratch/xvfb.log"; echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$scratch/display")"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy

# press KEY EXIT SHOT: starts the demo on the dialog, presses KEY in it, and wants
# the exit status EXIT and a shot taken (yes) or not (no).
press() {
  key=$1 want=$2 shot=$3
  rm -f "$scratch/shot.png"
  timeout -s KILL 30 "$kelvane" --windowed --frame-step 0.05 --shot "0.1=$scratch/shot.png" --quit-at 0.3 \
    > /dev/null 2> "$scratch/err" &
  demo=$!
  window=
  for _ in $(seq 100); do
    window=$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Kelvane":.*/\1/p' | head -n 1)
    [ -n "$window" ] && break
    grep -q "No setup dialog can be shown" "$scratch/err" && { wait $demo; echo "skipped: $(cat "$scratch/err")"; exit 77; }
    sleep 0.1
  done
  [ -n "$window" ] || { kill $demo; echo "$key: no setup dialog appeared"; return 1; }
  xdotool windowfocus --sync "$window" key "$key"
  wait $demo
  code=$?
  result=0
  [ $code -eq "$want" ] || { echo "$key: exit $code, not $want: $(cat "$scratch/err")"; result=1; }
  if [ "$shot" = yes ]; then
    [ -s "$scratch/shot.png" ] || { echo "$key: the show did not start"; result=1; }
  else
    [ -e "$scratch/shot.png" ] && { echo "$key: the show started"; result=1; }
  fi
  return $result
}

status=0
press Escape 0 no || status=1
press Return 0 yes || status=1
exit $status
