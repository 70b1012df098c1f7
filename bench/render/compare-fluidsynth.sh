#!/usr/bin/env bash
# Renders each planetblupi MIDI file with TimGM6mb at 44 100 Hz through
# lumavell-render (release build) and through FluidSynth in the same run, and
# prints the whole-process times (SoundFont load included) with the ratios.
# FluidSynth runs twice per file: as shipped (4th-order interpolation) and with
# interpolation off ("interp 0", the closest to our voice, which reads samples
# without interpolation). Reverb and chorus are off in both.
#
#   bench/render/compare-fluidsynth.sh [--simple] [--repeat N] [--callgrind] [MIDI...]
#
# --callgrind adds the instructions per voice-frame of the render loop,
# counted by callgrind over the first 60 s of music005.mid (or the first file
# named): instructions inside Sf2Synth::Process (commands, voices, mixing)
# divided by the voice-frames lumavell-render reports.
#
# LUMAVELL_BUILD_DIR picks the release build folder (default build/release);
# it is configured and lumavell-render built there first.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${LUMAVELL_BUILD_DIR:-$root/build/release}
sf2=${LUMAVELL_SF2:-/usr/share/sounds/sf2/TimGM6mb.sf2}
rate=44100
repeat=1
simple=()
callgrind=0
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --simple) simple=(--simple); shift ;;
    --repeat) repeat=$2; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) files+=("$1"); shift ;;
  esac
done
if [ ${#files[@]} -eq 0 ]; then
  files=(/usr/share/planetblupi/music/music00{0..9}.mid)
  cg_midi=/usr/share/planetblupi/music/music005.mid
else
  cg_midi=${files[0]}
fi
for f in "$sf2" "${files[@]}"; do
  [ -r "$f" ] || { echo "compare-fluidsynth: $f: cannot read the file" >&2; exit 1; }
done
command -v fluidsynth >/dev/null || { echo "compare-fluidsynth: fluidsynth is not installed (scripts/install-deps.sh)" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target lumavell-render -j 4 >/dev/null
render=$build/tools/lumavell-render/lumavell-render

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "interp 0" > "$work/interp0.cfg"

# Best of $repeat wall-clock runs of a command, in seconds.
best_time() {
  local best="" start end t
  for ((r = 0; r < repeat; r++)); do
    start=$(date +%s%N)
    "$@" >"$work/last.log" 2>&1 || { echo "compare-fluidsynth: failed: $*" >&2; cat "$work/last.log" >&2; exit 1; }
    end=$(date +%s%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

printf '%-14s %9s %9s %9s %7s %9s %7s %7s\n' file audio_s ours_s fluid_s ratio fl_nointp ratio voices
sum_ours=0; sum_fluid=0; sum_plain=0; sum_audio=0
min_ratio=""; min_plain=""
for midi in "${files[@]}"; do
  out=$work/ours.wav
  t_ours=$(best_time "$render" --quiet "${simple[@]}" --rate $rate "$midi" "$sf2" "$out")
  stats=$(cat "$work/last.log")
  audio=$(sed -n 's/.*: \([0-9.]*\) s of audio.*/\1/p' <<<"$stats")
  voices=$(sed -n 's/.*most voices \([0-9]*\).*/\1/p' <<<"$stats")
  t_fluid=$(best_time fluidsynth -ni -q -R 0 -C 0 -r $rate -F "$work/fluid.wav" "$sf2" "$midi")
  t_plain=$(best_time fluidsynth -ni -q -R 0 -C 0 -r $rate -f "$work/interp0.cfg" -F "$work/fluid0.wav" "$sf2" "$midi")
  r1=$(awk -v a="$t_fluid" -v b="$t_ours" 'BEGIN { printf "%.2f", a / b }')
  r2=$(awk -v a="$t_plain" -v b="$t_ours" 'BEGIN { printf "%.2f", a / b }')
  printf '%-14s %9s %9s %9s %6sx %9s %6sx %7s\n' "$(basename "$midi")" "$audio" "$t_ours" "$t_fluid" "$r1" "$t_plain" "$r2" "$voices"
  sum_ours=$(awk -v a="$sum_ours" -v b="$t_ours" 'BEGIN { print a + b }')
  sum_fluid=$(awk -v a="$sum_fluid" -v b="$t_fluid" 'BEGIN { print a + b }')
  sum_plain=$(awk -v a="$sum_plain" -v b="$t_plain" 'BEGIN { print a + b }')
  sum_audio=$(awk -v a="$sum_audio" -v b="$audio" 'BEGIN { print a + b }')
  if [ -z "$min_ratio" ] || awk -v x="$r1" -v m="$min_ratio" 'BEGIN { exit !(x < m) }'; then min_ratio=$r1; fi
  if [ -z "$min_plain" ] || awk -v x="$r2" -v m="$min_plain" 'BEGIN { exit !(x < m) }'; then min_plain=$r2; fi
  rm -f "$work"/*.wav
done
overall=$(awk -v a="$sum_fluid" -v b="$sum_ours" 'BEGIN { printf "%.2f", a / b }')
overall_plain=$(awk -v a="$sum_plain" -v b="$sum_ours" 'BEGIN { printf "%.2f", a / b }')
printf '%-14s %9.1f %9.3f %9.3f %6sx %9.3f %6sx\n' total "$sum_audio" "$sum_ours" "$sum_fluid" "$overall" "$sum_plain" "$overall_plain"
echo "ours: $(awk -v a="$sum_audio" -v b="$sum_ours" 'BEGIN { printf "%.0f", a / b }')x real time; slowest file ratio ${min_ratio}x (interpolating FluidSynth), ${min_plain}x (interpolation off)"
if awk -v o="$overall" -v m="$min_ratio" 'BEGIN { exit !(o >= 3 && m >= 1) }'; then
  echo "target met against FluidSynth as shipped: at least 3x over the set, no file slower"
else
  echo "target NOT met against FluidSynth as shipped (wanted at least 3x over the set and no file slower)"
fi
if awk -v o="$overall_plain" -v m="$min_plain" 'BEGIN { exit !(o >= 3 && m >= 1) }'; then
  echo "target met against FluidSynth with interpolation off"
else
  echo "target NOT met against FluidSynth with interpolation off"
fi

if [ "$callgrind" = 1 ]; then
  command -v valgrind >/dev/null || { echo "compare-fluidsynth: valgrind is not installed" >&2; exit 1; }
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$render" --quiet --seconds 60 --rate $rate \
    "$cg_midi" "$sf2" "$work/cg.wav" >"$work/cg.log" 2>&1
  frames=$(sed -n 's/.*voice-frames \([0-9]*\).*/\1/p' "$work/cg.log")
  annotate=$(callgrind_annotate --inclusive=yes "$work/cg.out" 2>/dev/null)
  synth_ir=$(grep -m1 'Sf2Synth::Process' <<<"$annotate" | awk '{ gsub(",", "", $1); print $1 }')
  total_ir=$(grep -m1 'PROGRAM TOTALS' <<<"$annotate" | awk '{ gsub(",", "", $1); print $1 }')
  awk -v s="$synth_ir" -v t="$total_ir" -v f="$frames" -v m="$(basename "$cg_midi")" 'BEGIN {
    printf "callgrind, first 60 s of %s: %d voice-frames, %.1f instructions per voice-frame in the synthesizer'"'"'s render (%.1f for the whole process)\n", m, f, s / f, t / f }'
fi
