#!/usr/bin/env bash
# Installs everything, builds the optimised game and registers it with the
# desktop: a desktop entry for audio/midi, so that opening a .mid file with
# Lumavell imports it under "Local Midis" and opens its page.
#   bash scripts/install.sh            into ~/.local/share/applications
#   APPLICATIONS_DIR=/some/dir bash scripts/install.sh
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target lumavell

applications=${APPLICATIONS_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/applications}
mkdir -p "$applications"
program="$here/build/release/tools/lumavell/lumavell"
# A path with blanks must be quoted for the desktop's Exec line.
entry=$(sed "s|@LUMAVELL@|\"$program\"|" scripts/lumavell.desktop.in)
tmp=$(mktemp "$applications/.lumavell.XXXXXX")
printf '%s\n' "$entry" >"$tmp"
mv "$tmp" "$applications/lumavell.desktop"
if command -v desktop-file-validate >/dev/null 2>&1; then desktop-file-validate "$applications/lumavell.desktop"; fi
if command -v update-desktop-database >/dev/null 2>&1; then update-desktop-database "$applications" || true; fi
echo "installed $applications/lumavell.desktop"
