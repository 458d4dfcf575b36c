#!/usr/bin/env bash
# Sets everything up (packages, build) and runs the demo. Arguments go to the demo.
# Only what running needs is installed and built (the demo and its data archive);
# ./test.sh brings the rest. Without a display the demo cannot show its window: say
# so at once, before any setup, and point at --record, which needs none (the demo
# itself refuses such a run too).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)

headless_ok=false
for arg in "$@"; do
  case "$arg" in
    --record | --record=* | --shot | --shot=* | --quit-at | --quit-at=* | -h | --help | --version) headless_ok=true ;;
  esac
done
if ! $headless_ok && [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${SDL_VIDEODRIVER:-}" ]]; then
  echo "run.sh: no display to show the demo on (DISPLAY and WAYLAND_DISPLAY are not set); record it to a video instead: ./run.sh --record show.mp4" >&2
  exit 1
fi

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target kelvane
exec "$root/build/kelvane" "$@"
