#!/usr/bin/env bash
# The load benchmark against a real lumavell-server on loopback: a fresh
# SQLite database holding one piece, the server started with --dev, then
# server_load_bench with its clients for the given time (and the bare echo
# ceiling in the same run).
# The clients log in as USERS accounts made here (the service stores plays
# of logged-in users only).
# Usage: run-load.sh [BUILD_DIR] [CLIENTS] [SECONDS] [USERS]    (defaults: build/release 200 60 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
clients=${2:-200}
seconds=${3:-60}
users=${4:-20}
server="$build/tools/lumavell-server/lumavell-server"
bench="$build/bench/server/server_load_bench"
midi="$root/resources/midi/test-piece.mid"
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if ! "$server" add-midi "$midi" --db "$work/service.db" > "$work/add-midi.txt" 2>&1; then
  echo "add-midi failed (the search, record list and trials will answer errors):"; cat "$work/add-midi.txt"
fi
for i in $(seq 0 $((users - 1))); do
  if ! printf 'load password\n' | "$server" user add "load$i" --db "$work/service.db" > "$work/user-add.txt" 2>&1; then
    echo "user add failed:"; cat "$work/user-add.txt"; exit 1
  fi
done
"$server" serve --dev --port 0 --bind 127.0.0.1 --db "$work/service.db" > "$work/serve.txt" 2>&1 &
pid=$!
for _ in $(seq 100); do
  grep -q 'Listening on' "$work/serve.txt" && break
  sleep 0.1
done
port=$(grep -o 'port [0-9]*' "$work/serve.txt" | grep -o '[0-9]*')
"$bench" --clients "$clients" --seconds "$seconds" --midi "$midi" \
  --url "wss://localhost:$port/websocket" --ca "$work/lumavell-dev-cert.pem" --users "$users"
