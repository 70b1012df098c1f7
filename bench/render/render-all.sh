#!/usr/bin/env bash
# Renders every MIDI file Debian gives us (planetblupi, pianobooster, or the
# files named) through lumavell-render and checks each WAVE: no NaN, no
# clipped sample, not silent. Exits non-zero when any file fails.
#
#   bench/render/render-all.sh [--sf2 BANK] [--keep DIR] [MIDI...]
#
# LUMAVELL_BUILD_DIR picks the release build folder (default build/release).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${LUMAVELL_BUILD_DIR:-$root/build/release}
sf2=/usr/share/sounds/sf2/TimGM6mb.sf2
keep=""
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sf2) sf2=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) files+=("$1"); shift ;;
  esac
done
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(find /usr/share/planetblupi/music /usr/share/doc/pianobooster/courses -iname '*.mid' 2>/dev/null | sort)
fi
[ ${#files[@]} -gt 0 ] || { echo "render-all: no MIDI files found" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target lumavell-render -j 4 >/dev/null
render=$build/tools/lumavell-render/lumavell-render

out=${keep:-$(mktemp -d)}
mkdir -p "$out"
[ -n "$keep" ] || trap 'rm -rf "$out"' EXIT

failed=0
printf '%-40s %8s %9s %8s %8s %7s  %s\n' file audio_s peak_dBFS clipped nan voices verdict
for midi in "${files[@]}"; do
  wav=$out/$(basename "${midi%.*}").wav
  if ! log=$("$render" --quiet "$midi" "$sf2" "$wav" 2>&1); then
    printf '%-40s %s\n' "$(basename "$midi")" "FAILED: $(tail -1 <<<"$log")"
    failed=1
    continue
  fi
  audio=$(sed -n 's/.*: \([0-9.]*\) s of audio.*/\1/p' <<<"$log")
  peak=$(sed -n 's/.*(\(-\{0,1\}[0-9.inf]*\) dBFS).*/\1/p' <<<"$log")
  clipped=$(sed -n 's/.*clipped samples \([0-9]*\).*/\1/p' <<<"$log")
  nan=$(sed -n 's/.*NaN\/Inf samples \([0-9]*\).*/\1/p' <<<"$log")
  voices=$(sed -n 's/.*most voices \([0-9]*\).*/\1/p' <<<"$log")
  verdict=ok
  if [ "$nan" != 0 ]; then verdict="NaN"; fi
  if [ "$clipped" != 0 ]; then verdict="clipped"; fi
  if grep -q 'silent' <<<"$log"; then verdict="silent"; fi
  [ "$verdict" = ok ] || failed=1
  printf '%-40s %8s %9s %8s %8s %7s  %s\n' "$(basename "$midi")" "$audio" "$peak" "$clipped" "$nan" "$voices" "$verdict"
done
exit $failed
