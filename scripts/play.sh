#!/usr/bin/env bash
# Installs everything, builds the optimised program and starts it on the
# bundled defaults. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

if [ $# -eq 0 ]; then
  set -- /usr/share/planetblupi/music/music001.mid
fi
exec build/release/tools/midi-info/midi-info "$@"
