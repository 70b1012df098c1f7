#!/usr/bin/env bash
# Installs everything, builds the optimised game and starts it. Without
# arguments it plays the bundled test piece; arguments go to the program:
#   bash scripts/play.sh play /usr/share/planetblupi/music/music003.mid
#   bash scripts/play.sh play FILE.mid --autoplay
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target lumavell midi-info

if [ $# -eq 0 ]; then
  set -- play
fi
exec build/release/tools/lumavell/lumavell "$@"
