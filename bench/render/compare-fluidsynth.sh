#!/usr/bin/env bash
# Renders each MIDI file (default: the ten planetblupi pieces) with a SoundFont
# (default TimGM6mb) at 44 100 Hz through lumavell-render and through
# FluidSynth, and prints the whole-process CPU times (SoundFont load included) and
# FluidSynth's time divided by ours, per file: the median and the minimum over
# the pairs of runs.
#
# Fairness: both sides get the same polyphony (--voices, default 128, the
# game's own); reverb and chorus are off in both; the runs alternate (ours,
# FluidSynth as shipped, FluidSynth with interpolation off, then again) so a
# slow spell of the machine hits all three alike; at least 3 pairs per file.
# FluidSynth as shipped interpolates 4th-order; "interp 0" is the closest to
# our as-designed voice, which reads samples without interpolation. Events
# start on the same grid on both sides: FluidSynth's 64-frame blocks, and
# lumavell-render --event-grid 64.
#
#   bench/render/compare-fluidsynth.sh [--quality designed|standard] [--voices N]
#       [--pairs N] [--sf2 BANK] [--simple] [--callgrind] [--cpu K] [MIDI...]
#
# --cpu K runs every render of both programs on CPU K alone (taskset), so
# that both meet the same core, its caches and whatever else runs there.
#
# --callgrind adds the instructions per voice-frame of the render loop,
# counted by callgrind over the first 60 s of music005.mid (or the first file
# named): instructions inside Sf2Synth::Process (commands, voices, mixing)
# divided by the voice-frames lumavell-render reports. Valgrind shows the
# program a processor without AVX-512, so this counts the four-voice renderer
# even where the real runs above use the sixteen-voice one.
#
# Nothing is built here: the script uses lumavell-render from an existing
# release build, LUMAVELL_BUILD_DIR (default build/release).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${LUMAVELL_BUILD_DIR:-$root/build/release}
sf2=${LUMAVELL_SF2:-/usr/share/sounds/sf2/TimGM6mb.sf2}
rate=44100
pairs=3
voices=128
quality=()
simple=()
callgrind=0
pin=()
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --simple) simple=(--simple); shift ;;
    --quality) quality=(--quality "$2"); shift 2 ;;
    --voices) voices=$2; shift 2 ;;
    --pairs|--repeat) pairs=$2; shift 2 ;;
    --sf2) sf2=$2; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    --cpu) pin=(taskset -c "$2"); shift 2 ;;
    -h|--help) sed -n '2,30p' "$0"; exit 0 ;;
    *) files+=("$1"); shift ;;
  esac
done
[[ "$pairs" =~ ^[0-9]+$ ]] && [ "$pairs" -ge 3 ] || { echo "compare-fluidsynth: --pairs wants 3 or more, got '$pairs'" >&2; exit 2; }
[[ "$voices" =~ ^[0-9]+$ ]] && [ "$voices" -ge 2 ] || { echo "compare-fluidsynth: --voices wants a number from 2, got '$voices'" >&2; exit 2; }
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
render=$build/tools/lumavell-render/lumavell-render
if [ ! -x "$render" ]; then
  echo "compare-fluidsynth: no lumavell-render in $build; build it first:" >&2
  echo "  cmake --preset release && cmake --build --preset release --target lumavell-render" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "interp 0" > "$work/interp0.cfg"
fluid=(fluidsynth -ni -q -R 0 -C 0 -r $rate -o synth.polyphony="$voices")

# CPU seconds (user + system) of one run; its output is kept in
# $work/last.log. CPU time rather than wall-clock time, so that other work on
# a shared machine slows neither side's figure; both renderers run on one
# thread, so the two measure the same thing.
run_time() {
  /usr/bin/time -f '%U %S' -o "$work/time" "${pin[@]}" "$@" >"$work/last.log" 2>&1 ||
    { echo "compare-fluidsynth: failed: $*" >&2; cat "$work/last.log" >&2; exit 1; }
  awk '{ printf "%.3f", $1 + $2 }' "$work/time"
}

# Median and minimum of the numbers on stdin, as "median min".
median_min() {
  sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f %.2f\n", m, v[1] }'
}

echo "lumavell-render ${quality[*]:-(default quality)} ${simple[*]}; $(basename "$sf2"); polyphony $voices on both sides; $pairs alternating pairs per file${pin[*]:+; on CPU ${pin[2]}}; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-14s %8s %8s %8s %8s %13s %8s %13s %6s\n' file audio_s ours_s fluid_s fl0_s 'ratio med/min' '' 'intp0 med/min' voices
all_med=(); all_plain_med=()
sum_ours=0; sum_fluid=0; sum_plain=0; sum_audio=0
for midi in "${files[@]}"; do
  : >"$work/r1"; : >"$work/r2"; : >"$work/to"; : >"$work/tf"; : >"$work/tp"
  for ((p = 0; p < pairs; p++)); do
    t_ours=$(run_time "$render" --quiet "${simple[@]}" "${quality[@]}" --voices "$voices" --event-grid 64 --rate $rate "$midi" "$sf2" "$work/ours.wav")
    stats=$(cat "$work/last.log")
    t_fluid=$(run_time "${fluid[@]}" -F "$work/fluid.wav" "$sf2" "$midi")
    t_plain=$(run_time "${fluid[@]}" -f "$work/interp0.cfg" -F "$work/fluid0.wav" "$sf2" "$midi")
    awk -v a="$t_fluid" -v b="$t_ours" 'BEGIN { printf "%.4f\n", a / b }' >>"$work/r1"
    awk -v a="$t_plain" -v b="$t_ours" 'BEGIN { printf "%.4f\n", a / b }' >>"$work/r2"
    echo "$t_ours" >>"$work/to"; echo "$t_fluid" >>"$work/tf"; echo "$t_plain" >>"$work/tp"
    rm -f "$work"/*.wav
  done
  audio=$(sed -n 's/.*: \([0-9.]*\) s of audio.*/\1/p' <<<"$stats")
  most=$(sed -n 's/.*most voices \([0-9]*\).*/\1/p' <<<"$stats")
  read -r med1 min1 < <(median_min <"$work/r1")
  read -r med2 min2 < <(median_min <"$work/r2")
  read -r mo _ < <(median_min <"$work/to")
  read -r mf _ < <(median_min <"$work/tf")
  read -r mp _ < <(median_min <"$work/tp")
  printf '%-14s %8s %8s %8s %8s %6sx/%5sx %8s %6sx/%5sx %6s\n' "$(basename "$midi")" "$audio" "$mo" "$mf" "$mp" "$med1" "$min1" '' "$med2" "$min2" "$most"
  all_med+=("$med1"); all_plain_med+=("$med2")
  sum_ours=$(awk -v a="$sum_ours" -v b="$mo" 'BEGIN { print a + b }')
  sum_fluid=$(awk -v a="$sum_fluid" -v b="$mf" 'BEGIN { print a + b }')
  sum_plain=$(awk -v a="$sum_plain" -v b="$mp" 'BEGIN { print a + b }')
  sum_audio=$(awk -v a="$sum_audio" -v b="$audio" 'BEGIN { print a + b }')
done
lowest_med=$(printf '%s\n' "${all_med[@]}" | sort -g | head -1)
lowest_plain=$(printf '%s\n' "${all_plain_med[@]}" | sort -g | head -1)
printf '%-14s %8.1f %8.2f %8.2f %8.2f %6sx %16sx\n' 'total (median)' "$sum_audio" "$sum_ours" "$sum_fluid" "$sum_plain" \
  "$(awk -v a="$sum_fluid" -v b="$sum_ours" 'BEGIN { printf "%.2f", a / b }')" \
  "$(awk -v a="$sum_plain" -v b="$sum_ours" 'BEGIN { printf "%.2f", a / b }')"
echo "ours: $(awk -v a="$sum_audio" -v b="$sum_ours" 'BEGIN { printf "%.0f", a / b }')x real time;" \
  "lowest per-file median ratio ${lowest_med}x against FluidSynth as shipped, ${lowest_plain}x against interpolation off;" \
  "load $(cut -d' ' -f1-3 /proc/loadavg)"

if [ "$callgrind" = 1 ]; then
  command -v valgrind >/dev/null || { echo "compare-fluidsynth: valgrind is not installed" >&2; exit 1; }
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$render" --quiet "${quality[@]}" --voices "$voices" --event-grid 64 \
    --seconds 60 --rate $rate "$cg_midi" "$sf2" "$work/cg.wav" >"$work/cg.log" 2>&1
  frames=$(sed -n 's/.*voice-frames \([0-9]*\).*/\1/p' "$work/cg.log")
  annotate=$(callgrind_annotate --inclusive=yes "$work/cg.out" 2>/dev/null)
  synth_ir=$(grep -m1 'Sf2Synth::Process' <<<"$annotate" | awk '{ gsub(",", "", $1); print $1 }')
  total_ir=$(grep -m1 'PROGRAM TOTALS' <<<"$annotate" | awk '{ gsub(",", "", $1); print $1 }')
  awk -v s="$synth_ir" -v t="$total_ir" -v f="$frames" -v m="$(basename "$cg_midi")" 'BEGIN {
    printf "callgrind, first 60 s of %s: %d voice-frames, %.1f instructions per voice-frame in the synthesizer'"'"'s render (%.1f for the whole process)\n", m, f, s / f, t / f }'
fi
