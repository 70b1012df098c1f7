#pragma once
// A piece for the track settings page's tests, written event by event.

#include <map>
#include <vector>

#include "music/MidiFixture.h"

namespace SynthPageFixture {

// Events at absolute ticks, written with delta times.
struct TrackWriter {
    std::multimap<int, MidiFixture::Bytes> events;
    void At(int tick, MidiFixture::Bytes bytes) { events.emplace(tick, std::move(bytes)); }
    MidiFixture::Bytes Bytes() const {
        MidiFixture::Bytes out;
        int last = 0;
        auto delta = [&](int d) {
            std::uint8_t buf[4];
            int n = 0;
            buf[n++] = static_cast<std::uint8_t>(d & 0x7F);
            while ((d >>= 7) > 0) buf[n++] = static_cast<std::uint8_t>(0x80 | (d & 0x7F));
            while (n > 0) out.push_back(buf[--n]);
        };
        for (const auto& [tick, bytes] : events) {
            delta(tick - last);
            last = tick;
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        delta(0);
        for (std::uint8_t b : {0xFF, 0x2F, 0x00}) out.push_back(b);
        return out;
    }
};

// 480 ticks a beat at 120 bpm: 960 ticks a second. A: track 1, channel 0,
// middle C held a second at a time; B: track 2, channel 1, F sharp above it
// the same way; C: track 3, channel 0, one short middle C at 2 s, inside one
// of A's notes; D: track 4, one drum at 11 s. Both channels start on an organ, which holds its level.
inline std::vector<std::uint8_t> ThreeSequences() {
    TrackWriter a, b, c;
    a.At(0, {0xC0, 16});
    b.At(0, {0xC1, 16});
    for (int i = 0; i < 12; ++i) {
        a.At(960 * i, {0x90, 60, 100});
        a.At(960 * (i + 1), {0x80, 60, 0});
        b.At(960 * i, {0x91, 66, 100});
        b.At(960 * (i + 1), {0x81, 66, 0});
    }
    // The file's own program change, which the page's override outlasts.
    b.At(960 * 8, {0xC1, 16});
    c.At(1920, {0x90, 60, 100});
    c.At(2016, {0x80, 60, 0});
    TrackWriter drums;  // after the part the test listens to
    drums.At(11 * 960, {0x99, 36, 100});
    drums.At(11 * 960 + 100, {0x89, 36, 0});
    return MidiFixture::File(1, 480, {TrackWriter{}.Bytes(), a.Bytes(), b.Bytes(), c.Bytes(), drums.Bytes()});
}

// One track, two channels: a note a beat on channel 2, every other beat on channel 5.
inline std::vector<std::uint8_t> TwoSequences() {
    TrackWriter t;
    for (int i = 0; i < 2; ++i) {
        t.At(480 * i, {0x92, 64, 90});
        t.At(480 * i + 400, {0x82, 64, 0});
        t.At(960 * i, {0x95, 48, 90});
        t.At(960 * i + 400, {0x85, 48, 0});
    }
    return MidiFixture::File(0, 480, {t.Bytes()});
}

}  // namespace SynthPageFixture
