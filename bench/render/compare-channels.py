#!/usr/bin/python3
"""Compares what lumavell-render plays with what FluidSynth plays, one MIDI
channel at a time.

Each piece is split into one MIDI file per channel that plays notes (the
channel's own events plus every meta and system event, so tempo and length
stay), cut at --seconds, and rendered through lumavell-render (each quality
mode asked for) and through FluidSynth (reverb and chorus off, the same
polyphony, its default gain 0.2, which ours is given as its master volume,
-14 dB). For every channel it prints:

  fluid     FluidSynth's RMS level, dBFS
  d         our RMS level minus FluidSynth's, dB
  rel       d minus the whole piece's d (the balance between channels)
  onsets    for notes that start out of quiet in both renders: our onset
            minus the note-on's time in the file, median/largest, ms; the same
            for FluidSynth; how many of ours are more than 1 ms from
            FluidSynth's once the whole piece's offset is taken out (onset: the
            first frame from 15 ms before the note-on that reaches 1 % of the
            peak of the note's first 45 ms and twice the level of the 30 ms
            before; a note "starts out of quiet" when that level is below 5 %
            of the peak). FluidSynth itself starts every note 1.2-2.9 ms after
            its note-on (its 64-frame blocks), so a raw comparison measures
            FluidSynth's own lateness; the piece's offset is the median of our
            onset minus FluidSynth's over all its notes, printed in the
            piece's line as "offset"
  silent    notes FluidSynth sounds (its level rises by 3 dB or more in the
            30 ms after the note-on, against the 30 ms before it, from 15 ms
            before the note-on on both sides) that ours does not sound: its level after
            the note-on is below FluidSynth's by 20 dB or more, or no higher
            than before it

  bench/render/compare-channels.py [--sf2 BANK]... [--quality MODE]... [--seconds S]
      [--voices N] [--buffer FRAMES] [--event-grid FRAMES] [--jobs N] [--verbose] [--list-silent] [MIDI...]

Defaults: TimGM6mb and FluidR3_GM, the two quality modes, 180 s, 128 voices,
the ten planetblupi pieces and the pianobooster courses. lumavell-render comes
from an existing release build (LUMAVELL_BUILD_DIR, default build/release);
nothing is built here. Needs python3-numpy (scripts/install-deps.sh).
"""

import argparse
import concurrent.futures
import glob
import gzip
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

RATE = 44100


# --- Standard MIDI Files: read, filter by channel, write ---------------------

def read_vlq(data, pos):
    value = 0
    for _ in range(4):
        b = data[pos]
        pos += 1
        value = (value << 7) | (b & 0x7F)
        if b < 0x80:
            return value, pos
    raise ValueError("variable-length number longer than four bytes")


def read_midi(path):
    """(division, tracks); a track is a list of (tick, event bytes)."""
    data = open(path, "rb").read()
    if path.endswith(".gz"):
        data = gzip.decompress(data)
    if data[:4] != b"MThd":
        raise ValueError(f"{path}: not a MIDI file")
    header_len = struct.unpack(">I", data[4:8])[0]
    _, ntracks, division = struct.unpack(">HHH", data[8:14])
    pos = 8 + header_len
    tracks = []
    for _ in range(ntracks):
        if data[pos:pos + 4] != b"MTrk":
            break
        length = struct.unpack(">I", data[pos + 4:pos + 8])[0]
        end = min(pos + 8 + length, len(data))
        pos += 8
        tick, status, events = 0, 0, []
        while pos < end:
            delta, pos = read_vlq(data, pos)
            tick += delta
            b = data[pos]
            if b >= 0x80:
                status = b
                pos += 1
            if status == 0xFF:
                kind = data[pos]
                n, p = read_vlq(data, pos + 1)
                events.append((tick, bytes([0xFF, kind]) + data[pos + 1:p + n]))
                pos = p + n
                if kind == 0x2F:
                    break
            elif status in (0xF0, 0xF7):
                n, p = read_vlq(data, pos)
                events.append((tick, bytes([status]) + data[pos:p + n]))
                pos = p + n
            else:
                n = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
                events.append((tick, bytes([status]) + data[pos:pos + n]))
                pos += n
        tracks.append(events)
        pos = end
    return division, tracks


def tempo_map(division, tracks):
    """Function from tick to seconds, with its inverse."""
    changes = sorted((t, int.from_bytes(e[3:6], "big")) for tr in tracks for t, e in tr
                     if e[0] == 0xFF and e[1] == 0x51 and len(e) >= 6)
    points = [(0, 0.0, 500000)]
    for tick, tempo in changes:
        if tempo == 0:
            continue
        t0, s0, tp = points[-1]
        points.append((tick, s0 + (tick - t0) * tp / 1e6 / division, tempo))

    def to_sec(tick):
        for t0, s0, tp in reversed(points):
            if tick >= t0:
                return s0 + (tick - t0) * tp / 1e6 / division
        return 0.0

    def to_tick(sec):
        for t0, s0, tp in reversed(points):
            if sec >= s0:
                return t0 + (sec - s0) * 1e6 * division / tp
        return 0

    return to_sec, to_tick


def write_vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def encode_event(e):
    """Event bytes as the file holds them (lengths of meta and system events re-encoded)."""
    if e[0] == 0xFF:
        n, p = read_vlq(e, 2)
        return e[:2] + write_vlq(n) + e[p:p + n]
    if e[0] in (0xF0, 0xF7):
        n, p = read_vlq(e, 1)
        return e[:1] + write_vlq(n) + e[p:p + n]
    return e


def write_tracks(path, division, tracks):
    chunks = [b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), division)]
    for events in tracks:
        body, last = bytearray(), 0
        for tick, e in events:
            body += write_vlq(tick - last) + encode_event(e)
            last = tick
        if not events or events[-1][1][:2] != b"\xff\x2f":
            body += write_vlq(0) + b"\xff\x2f\x00"
        chunks.append(b"MTrk" + struct.pack(">I", len(body)) + bytes(body))
    open(path, "wb").write(b"".join(chunks))


def channel_file(path, division, tracks, channel, limit_tick):
    """Writes the piece with only `channel`'s channel events, cut at limit_tick
    (every note still open there ends there)."""
    out = []
    for events in tracks:
        kept, open_notes = [], set()
        for tick, e in events:
            if tick > limit_tick:
                break
            if e[0] < 0xF0:
                if e[0] & 0x0F != channel:
                    continue
                kind = e[0] & 0xF0
                if kind == 0x90 and e[2] > 0:
                    open_notes.add(e[1])
                elif kind in (0x80, 0x90):
                    open_notes.discard(e[1])
            elif e[:2] == b"\xff\x2f":
                continue
            kept.append((tick, e))
        end = int(limit_tick) if kept and open_notes else (kept[-1][0] if kept else 0)
        for note in sorted(open_notes):
            kept.append((end, bytes([0x80 | channel, note, 0])))
        kept.append((max([t for t, _ in kept] + [0]), b"\xff\x2f\x00"))
        out.append(kept)
    write_tracks(path, division, out)


def note_ons(tracks, channel, to_sec, limit_sec):
    """Sorted distinct note-on times of a channel, in seconds, before the limit."""
    times = sorted({round(to_sec(t), 6) for tr in tracks for t, e in tr
                    if e[0] & 0xF0 == 0x90 and e[0] & 0x0F == channel and len(e) >= 3 and e[2] > 0})
    return [t for t in times if t < limit_sec]


def first_program(tracks, channel):
    for _, e in sorted((t, e) for tr in tracks for t, e in tr if e[0] == 0xC0 | channel):
        return e[1]
    return 0


# --- WAVE files and measures -------------------------------------------------

def read_wav(path):
    """Interleaved stereo float32 samples as an (n, 2) array."""
    data = open(path, "rb").read()
    pos, fmt, bits, channels = 12, 1, 16, 2
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt, channels, _, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if fmt == 0xFFFE:
                fmt = struct.unpack("<H", body[24:26])[0]
        elif cid == b"data":
            if fmt == 3 and bits == 32:
                x = np.frombuffer(body[:len(body) // 4 * 4], dtype="<f4")
            elif fmt == 1 and bits == 16:
                x = np.frombuffer(body[:len(body) // 2 * 2], dtype="<i2").astype(np.float32) / 32768.0
            else:
                raise ValueError(f"{path}: WAVE format {fmt}/{bits} bits not read here")
            x = x[:len(x) // channels * channels].reshape(-1, channels)
            return x if channels == 2 else np.repeat(x, 2, axis=1)
        pos += 8 + size + (size & 1)
    raise ValueError(f"{path}: no data chunk")


def db(x):
    return 10 * np.log10(x) if x > 0 else -np.inf


def power(x):
    return float(np.mean(np.square(x, dtype=np.float64))) if len(x) else 0.0


MS = RATE / 1000.0
EARLY = int(15 * MS)  # a render may start a note up to one buffer early: look from 15 ms before


def onset(env, t, peak, floor):
    """First frame from t - 15 ms whose level reaches 1 % of `peak` and twice
    the level before (`floor`)."""
    start = max(0, t - EARLY)
    hit = np.nonzero(env[start:t + int(50 * MS)] >= max(0.01 * peak, 2 * floor, 1e-5))[0]
    return start + int(hit[0]) if len(hit) else None


def measure(ours, fluid, times):
    """For notes that start out of quiet in both renders, each render's onset
    minus the note-on time (ms); and the silent-hit count with the number of
    notes FluidSynth sounds."""
    eo, ef = np.max(np.abs(ours), axis=1), np.max(np.abs(fluid), axis=1)
    before, after = (int(45 * MS), EARLY), (EARLY, int(30 * MS))
    offsets, silent, audible = [], [], 0
    for sec in times:
        t = int(round(sec * RATE))
        if t + int(50 * MS) > min(len(ef), len(eo)):
            break
        pre = slice(max(0, t - before[0]), max(0, t - before[1]))
        post = slice(max(0, t - after[0]), t + after[1])
        po, pf = float(eo[post].max()), float(ef[post].max())
        bo, bf = float(eo[pre].max(initial=0)), float(ef[pre].max(initial=0))
        after_f, before_f = power(fluid[post]), power(fluid[pre])
        after_o, before_o = power(ours[post]), power(ours[pre])
        if pf > 1e-3 and after_f >= 2 * before_f:
            audible += 1
            if after_o < after_f * 0.01 or after_o <= before_o:
                silent.append((sec, db(after_o) - db(before_o), db(after_f) - db(before_f)))
        if pf > 1e-3 and po > 1e-3 and bf < 0.05 * pf and bo < 0.05 * po:
            a, b = onset(eo, t, po, bo), onset(ef, t, pf, bf)
            if a is not None and b is not None:
                offsets.append(((a - t) / MS, (b - t) / MS))
    return offsets, silent, audible


# --- rendering ---------------------------------------------------------------

def run(cmd):
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"failed ({result.returncode}): {' '.join(cmd)}\n{result.stdout}")
    return result.stdout


# FluidSynth's default gain, 0.2, in decibels: ours renders at the same
# master gain, so levels compare as they are, not through two defaults.
FLUID_GAIN_DB = 20 * np.log10(0.2)


def render_ours(render, quality, voices, buffer, grid, midi, sf2, out):
    cmd = [render, "--quiet", "--float", "--voices", str(voices), "--rate", str(RATE), "--volume", f"{FLUID_GAIN_DB:.2f}",
           "--buffer", str(buffer)]
    if grid is not None:
        cmd += ["--event-grid", str(grid)]
    if quality != "designed":
        cmd += ["--quality", quality]
    run(cmd + [midi, sf2, out])


def render_fluid(voices, midi, sf2, out):
    run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-r", str(RATE), "-o", f"synth.polyphony={voices}",
         "-o", "audio.file.format=float", "-F", out, sf2, midi])


def default_files():
    files = sorted(glob.glob("/usr/share/planetblupi/music/*.mid"))
    files += sorted(glob.glob("/usr/share/doc/pianobooster/courses/**/*.mid*", recursive=True))
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("files", nargs="*")
    parser.add_argument("--sf2", action="append")
    parser.add_argument("--quality", action="append", choices=["designed", "standard"])
    parser.add_argument("--seconds", type=float, default=180)
    parser.add_argument("--voices", type=int, default=128)
    parser.add_argument("--buffer", type=int, default=512, help="frames per buffer of ours (the game's default 512)")
    parser.add_argument("--event-grid", type=int, help="ours starts notes on this grid (lumavell-render's default: 16 "
                        "frames); 64 is FluidSynth's own, so onsets compare the synthesizers alone")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--verbose", action="store_true", help="print every channel, not only the summaries")
    parser.add_argument("--list-silent", action="store_true", help="print each silent hit: piece, channel, time and "
                        "both renders' rise over the level before")
    args = parser.parse_args()
    banks = args.sf2 or ["/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"]
    modes = args.quality or ["designed", "standard"]
    files = args.files or default_files()
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = os.environ.get("LUMAVELL_BUILD_DIR", os.path.join(root, "build", "release"))
    render = os.path.join(build, "tools", "lumavell-render", "lumavell-render")
    if not os.access(render, os.X_OK):
        sys.exit(f"compare-channels: no lumavell-render in {build}; build it first:\n"
                 "  cmake --preset release && cmake --build --preset release --target lumavell-render")

    totals = {m: {"channels": 0, "within": 0, "within_rel": 0, "worst": 0.0, "worst_rel": 0.0, "onsets": 0,
                  "late": 0, "max_onset": 0.0, "max_ours": 0.0, "max_fluid": 0.0, "silent": 0, "audible": 0, "drum_silent": 0, "drum_audible": 0,
                  "raw_late": 0, "ours_within": 0, "fluid_within": 0, "ours_all": [], "fluid_all": []}
              for m in modes}
    with tempfile.TemporaryDirectory(prefix="compare-channels-") as work, \
            concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for bank in banks:
            for path in files:
                division, tracks = read_midi(path)
                to_sec, to_tick = tempo_map(division, tracks)
                limit_sec = args.seconds if args.seconds > 0 else 1e9
                limit_tick = to_tick(limit_sec)
                channels = sorted({e[0] & 0x0F for tr in tracks for t, e in tr
                                   if e[0] & 0xF0 == 0x90 and len(e) >= 3 and e[2] > 0 and t <= limit_tick})
                name = os.path.basename(path)
                jobs = {}
                for ch in channels:
                    midi = os.path.join(work, f"ch{ch}.mid")
                    channel_file(midi, division, tracks, ch, limit_tick)
                    jobs[(ch, "fluid")] = pool.submit(render_fluid, args.voices, midi, bank,
                                                      os.path.join(work, f"ch{ch}-fluid.wav"))
                    for m in modes:
                        jobs[(ch, m)] = pool.submit(render_ours, render, m, args.voices, args.buffer, args.event_grid, midi, bank,
                                                    os.path.join(work, f"ch{ch}-{m}.wav"))
                for job in jobs.values():
                    job.result()
                rows, mix = [], {m: [0.0, 0.0] for m in modes}
                for ch in channels:
                    fluid = read_wav(os.path.join(work, f"ch{ch}-fluid.wav"))
                    times = note_ons(tracks, ch, to_sec, limit_sec)
                    row = {"ch": ch, "prog": "drums" if ch == 9 else str(first_program(tracks, ch)),
                           "notes": len(times), "modes": {}}
                    for m in modes:
                        ours = read_wav(os.path.join(work, f"ch{ch}-{m}.wav"))
                        n = min(len(ours), len(fluid))
                        po, pf = power(ours[:n]), power(fluid[:n])
                        mix[m][0] += po
                        mix[m][1] += pf
                        diffs, silent, audible = measure(ours[:n], fluid[:n], times)
                        if args.list_silent:
                            for sec, rise_o, rise_f in silent:
                                print(f"  silent: {name} {os.path.basename(bank)} {m} ch {ch} at {sec:.3f} s: "
                                      f"ours {rise_o:+.1f} dB, FluidSynth {rise_f:+.1f} dB over the level before")
                        silent = len(silent)
                        row["fluid"] = db(pf)
                        row["modes"][m] = (db(po) - db(pf), diffs, silent, audible)
                    rows.append(row)
                # The whole piece's onset offset against FluidSynth, per mode.
                offset = {}
                for m in modes:
                    pairs = [o - f for row in rows for o, f in row["modes"][m][1]]
                    offset[m] = float(np.median(pairs)) if pairs else 0.0
                header = f"{name} with {os.path.basename(bank)}:"
                for m in modes:
                    header += f"  {m} mix d {db(mix[m][0]) - db(mix[m][1]):+.1f} dB, offset {offset[m]:+.2f} ms"
                print(header)
                if args.verbose:
                    print(f"  {'ch':>3} {'prog':>5} {'notes':>5} {'fluid':>7}" +
                          "".join(f" | {m:<8} {'d':>5} {'rel':>5} {'ours-midi ms':>12} {'fluid-midi ms':>13}"
                                  f" {'>1ms':>8} {'silent':>9}" for m in modes))
                for row in rows:
                    line = f"  {row['ch']:>3} {row['prog']:>5} {row['notes']:>5} {row['fluid']:>7.1f}"
                    for m in modes:
                        d, offsets, silent, audible = row["modes"][m]
                        rel = d - (db(mix[m][0]) - db(mix[m][1]))
                        ours_off = [o for o, _ in offsets]
                        fluid_off = [f for _, f in offsets]
                        late = sum(1 for o, f in offsets if abs(o - f - offset[m]) > 1.0)
                        def medmax(xs):
                            return (float(np.median(xs)) if xs else 0.0), max((abs(x) for x in xs), default=0.0)
                        om, ox = medmax(ours_off)
                        fm, fx = medmax(fluid_off)
                        line += f" | {'':<8} {d:>+5.1f} {rel:>+5.1f} {om:>+6.2f}/{ox:<5.2f} {fm:>+6.2f}/{fx:<6.2f}" \
                                f" {late:>3}/{len(offsets):<4} {silent:>4}/{audible:<4}"
                        t = totals[m]
                        if np.isfinite(d) and np.isfinite(row["fluid"]):
                            t["channels"] += 1
                            t["within"] += abs(d) <= 3
                            t["within_rel"] += abs(rel) <= 3
                            t["worst"] = max(t["worst"], abs(d))
                            t["worst_rel"] = max(t["worst_rel"], abs(rel))
                        t["onsets"] += len(offsets)
                        t["late"] += late
                        t["max_onset"] = max([t["max_onset"]] + [abs(o - f - offset[m]) for o, f in offsets])
                        t["raw_late"] += sum(1 for o, f in offsets if abs(o - f) > 1.0)
                        t["ours_within"] += sum(1 for o, _ in offsets if 0 <= o <= 1.0)
                        t["fluid_within"] += sum(1 for _, f in offsets if 0 <= f <= 1.0)
                        t["ours_all"] += ours_off
                        t["fluid_all"] += fluid_off
                        t["max_ours"] = max(t["max_ours"], ox)
                        t["max_fluid"] = max(t["max_fluid"], fx)
                        t["silent"] += silent
                        t["audible"] += audible
                        if row["ch"] == 9:
                            t["drum_silent"] += silent
                            t["drum_audible"] += audible
                    if args.verbose:
                        print(line)
                sys.stdout.flush()
    print()
    print(f"summary over {len(files)} files x {len(banks)} banks, first {args.seconds:g} s, {args.voices} voices:")
    for m in modes:
        t = totals[m]
        print(f"  {m}: channels within 3 dB {t['within']}/{t['channels']} (worst {t['worst']:.1f} dB), "
              f"balance within 3 dB {t['within_rel']}/{t['channels']} (worst {t['worst_rel']:.1f} dB); "
              f"silent hits {t['silent']}/{t['audible']}, drums {t['drum_silent']}/{t['drum_audible']}")
        med = lambda xs: float(np.median(xs)) if xs else 0.0
        print(f"    onsets, {t['onsets']} notes: more than 1 ms from FluidSynth's after each piece's offset "
              f"{t['late']} (largest {t['max_onset']:.2f} ms; without taking the offset out {t['raw_late']}); "
              f"from the note-on, median ours {med(t['ours_all']):+.2f} ms, FluidSynth {med(t['fluid_all']):+.2f} ms; "
              f"within 0-1 ms of the note-on: ours {t['ours_within']}, FluidSynth {t['fluid_within']}; "
              f"largest: ours {t['max_ours']:.2f} ms, FluidSynth {t['max_fluid']:.2f} ms")


if __name__ == "__main__":
    main()
