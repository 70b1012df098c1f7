#!/usr/bin/env bash
# Installs every Debian package (and the one npm font package) the project
# builds, tests or benchmarks with. Safe to run again: it only adds what is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev valgrind
  # libraries the program links
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev
  libboost-dev libssl-dev libzip-dev libcurl4-openssl-dev libsecret-1-dev
  # the build's catalogue bundle script, and the gzipped course files its test reads
  python3 zlib1g-dev
  # fonts, sound banks and music the game and the tests use
  fonts-dejavu-core fonts-droid-fallback timgm6mb-soundfont fluid-soundfont-gm
  planetblupi-music-midi pianobooster
  # peers the benchmarks compare against
  libsmf-dev fluidsynth nlohmann-json3-dev rapidjson-dev
  # the channel-by-channel sound comparison with FluidSynth (bench/render)
  python3-numpy
  # the service's PostgreSQL back end: the client library, and the server
  # programs its tests start a throw-away cluster with
  libsqlite3-dev libpq-dev postgresql
  # screenshots of real windows in tests
  xvfb xauth
  # the service's registration page driven in a headless browser
  chromium
  # the desktop entry that opens .mid files with the game (scripts/install.sh)
  desktop-file-utils
  # reference reader, writer and filter for the legacy WAVE and biquad tests
  sox
)
# This machine image may bring its own Node.js; Debian's npm conflicts with it.
if ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The icon glyphs come from Font Awesome 5 Free (SIL OFL); Debian ships only 4.7.
fa_dir="$here/.deps/npm"
fa_font="$fa_dir/node_modules/@fortawesome/fontawesome-free/webfonts/fa-solid-900.ttf"
if [ ! -f "$fa_font" ]; then
  mkdir -p "$fa_dir"
  npm install --silent --no-audit --no-fund --prefix "$fa_dir" @fortawesome/fontawesome-free@5
fi
echo "Dependencies are installed."
