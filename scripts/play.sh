#!/usr/bin/env bash
# Installs everything, builds the optimised game and starts it. Without
# arguments it opens the song browser on the bundled catalogue; arguments go
# to the program:
#   bash scripts/play.sh FILE.mid        imports the file under "Local Midis" and opens it
#   bash scripts/play.sh play /usr/share/planetblupi/music/music003.mid
#   bash scripts/play.sh play FILE.mid --autoplay
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target lumavell midi-info

exec build/release/tools/lumavell/lumavell "$@"
