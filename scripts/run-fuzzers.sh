#!/usr/bin/env bash
# Runs every built libFuzzer target for a bounded time, all at once, each on a
# fresh corpus seeded from the folders its fuzz/<name>/seeds file lists.
# Usage: run-fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
build=${1:-build/fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Inputs that crash are kept here (not in the working directory) for replay.
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

pids=()
names=()
for bin in $(find "$build/fuzz" -type f -name '*_fuzzer' -perm -u+x 2>/dev/null | sort); do
  name=$(basename "$bin")
  folder=$(basename "$(dirname "$bin")")
  corpus="$work/$name"
  mkdir -p "$corpus"
  seeds=()
  if [ -f "$root/fuzz/$folder/seeds" ]; then
    while IFS= read -r line; do
      [ -z "$line" ] && continue
      dir=$(eval echo "$line")
      [ -d "$dir" ] && seeds+=("$dir")
    done < "$root/fuzz/$folder/seeds"
  fi
  echo "fuzzing $name for ${seconds}s (seeds: ${seeds[*]:-none})"
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$name-" \
    "$corpus" "${seeds[@]}" > "$work/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${names[$i]}: no crash, hang or leak ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/${names[$i]}.log" | grep -o '[0-9]*$') runs)"
  else
    echo "${names[$i]}: FAILED (the input is kept in $artifacts)"
    tail -n 60 "$work/${names[$i]}.log"
    failed=1
  fi
done
total=${#pids[@]}
echo "$((total - failed)) passed, $failed failed"
exit $failed
