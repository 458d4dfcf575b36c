#!/usr/bin/env bash
# Installs the Debian packages Kelvane builds and runs with. Quick when all is there.
# --tests adds what the tests need (./test.sh); further names are installed too.
set -euo pipefail

usage() {
  cat <<'TEXT'
Usage: scripts/install-deps.sh [--tests] [PACKAGE]...
Installs the Debian packages that build and run the demo (apt-get, with sudo when not
root); quick when they are all there.
  --tests     also the packages of the tests (GoogleTest; Xvfb, xdotool and X fonts
              for the setup dialog)
  -h, --help  this text
Further names are Debian packages to install as well (scripts/bench.sh and
scripts/fuzz.sh name theirs).
TEXT
}

# To build and run the demo.
packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libfreetype-dev libfontconfig-dev fontconfig fonts-liberation2 fonts-leckerli-one fonts-open-sans
  libjpeg62-turbo-dev libopenmpt-dev libsndfile1-dev libpng-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libembree-dev
  lintian
)
# To run the tests, besides.
test_packages=(libgtest-dev libgmock-dev xvfb xdotool x11-utils xfonts-base)

for argument in "$@"; do
  case "$argument" in
    -h | --help) usage; exit 0 ;;
    --tests) packages+=("${test_packages[@]}") ;;
    -*)
      echo "install-deps.sh: unknown option $argument" >&2
      echo "Try 'scripts/install-deps.sh --help' for more information." >&2
      exit 2 ;;
    *) packages+=("$argument") ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=120 update -q
$sudo apt-get -o DPkg::Lock::Timeout=120 install -y -q --no-install-recommends "${missing[@]}"
