#!/usr/bin/env python3
"""Writes test-piece.mid, the piece the game plays when no file is chosen:
a 20-second tune at 120 beats per minute with a melody (the part the player
plays by default: quick notes, taps and holds), a bass line and a beat.

    python3 resources/midi/make-test-piece.py
"""

import os
import struct

TPQ = 480


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track(events):
    """events: (tick, bytes) pairs; written in tick order with an end of track."""
    data = b""
    now = 0
    for tick, message in sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80)):
        data += vlq(tick - now) + message
        now = tick
    data += vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def notes(channel, items, velocity=96):
    """items: (start beat, length in beats, key)."""
    events = []
    for start, length, key in items:
        on = int(start * TPQ)
        off = int((start + length) * TPQ)
        events.append((on, bytes([0x90 | channel, key, velocity])))
        events.append((off, bytes([0x80 | channel, key, 0])))
    return events


def melody():
    beat = 0.0
    items = []
    # Four bars of quarters and eighths, two of sixteenth runs, holds to close.
    phrase = [(1, 72), (1, 74), (1, 76), (1, 72), (0.5, 76), (0.5, 77), (1, 79), (1, 79),
              (0.5, 79), (0.5, 81), (0.5, 79), (0.5, 77), (1, 76), (1, 72), (2, 74), (2, 67)]
    for length, key in phrase:
        items.append((beat, length * 0.9, key))
        beat += length
    for run in ([72, 74, 76, 77, 79, 77, 76, 74], [76, 77, 79, 81, 83, 81, 79, 77]):
        for key in run:
            items.append((beat, 0.2, key))
            beat += 0.25
    for length, key in [(1, 79), (1, 76), (1, 77), (1, 74), (4, 72), (4, 79)]:
        items.append((beat, length * 0.95, key))
        beat += length
    return items


def bass():
    roots = [48, 53, 55, 48, 45, 53, 55, 48, 48, 55]
    return [(bar * 4 + half * 2, 1.9, roots[bar % len(roots)] - (0 if half == 0 else 12 * 0)) for bar in range(10)
            for half in range(2)]


def drums():
    items = []
    for beat in range(40):
        items.append((beat, 0.1, 36 if beat % 2 == 0 else 38))
        items.append((beat + 0.5, 0.1, 42))
    return items


def main():
    tempo = track([(0, b"\xff\x51\x03" + (500000).to_bytes(3, "big")),
                   (0, b"\xff\x58\x04\x04\x02\x18\x08")])
    lead = track([(0, b"\xff\x03\x06Melody"), (0, bytes([0xC0, 0]))] + notes(0, melody()))
    low = track([(0, b"\xff\x03\x04Bass"), (0, bytes([0xC1, 33]))] + notes(1, bass(), 88))
    beat = track([(0, b"\xff\x03\x05Drums")] + notes(9, drums(), 80))
    data = b"MThd" + struct.pack(">IHHH", 6, 1, 4, TPQ) + tempo + lead + low + beat
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "test-piece.mid")
    with open(path, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
