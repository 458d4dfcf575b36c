#!/usr/bin/env bash
# Sets everything up (packages, build) and runs the demo. Arguments go to the demo.
# Without a display the demo cannot open its window: say so at once and point at
# --record, which needs none.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)

headless_ok=false
for arg in "$@"; do
  case "$arg" in
    --record | --record=* | -h | --help) headless_ok=true ;;
  esac
done
if ! $headless_ok && [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${SDL_VIDEODRIVER:-}" ]]; then
  echo "run.sh: no display to show the demo on (DISPLAY and WAYLAND_DISPLAY are not set); record it to a video instead: ./run.sh --record show.mp4" >&2
  exit 1
fi

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "$root/build/kelvane" "$@"
