#pragma once
// Small Standard MIDI Files built byte by byte, and the real files the tests
// read from the installed packages.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ReadFile.h"

namespace MidiFixture {

using Bytes = std::vector<std::uint8_t>;

inline void PutBe(Bytes& out, std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// "MThd", the length, format, track count and division; extra header bytes are zero.
inline Bytes Header(int format, int trackCount, int division, std::int32_t headerLength = 6) {
    Bytes out{'M', 'T', 'h', 'd'};
    PutBe(out, static_cast<std::uint32_t>(headerLength), 4);
    PutBe(out, static_cast<std::uint32_t>(format), 2);
    PutBe(out, static_cast<std::uint32_t>(trackCount), 2);
    PutBe(out, static_cast<std::uint32_t>(division), 2);
    for (int i = 6; i < headerLength; ++i) out.push_back(0);
    return out;
}

// One "MTrk" chunk around the given event bytes.
inline Bytes Track(const Bytes& events) {
    Bytes out{'M', 'T', 'r', 'k'};
    PutBe(out, static_cast<std::uint32_t>(events.size()), 4);
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

inline Bytes File(int format, int division, std::initializer_list<Bytes> trackEvents) {
    Bytes out = Header(format, static_cast<int>(trackEvents.size()), division);
    for (const Bytes& events : trackEvents) {
        const Bytes chunk = Track(events);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// `count` quarter notes from `first` up in whole tones, each held 384 of its
// 480 ticks, at the default 120 beats per minute: a short piece to play.
inline Bytes QuarterNotes(std::uint8_t first, int count) {
    Bytes events;
    for (int i = 0; i < count; ++i) {
        const auto key = static_cast<std::uint8_t>(first + 2 * i);
        events.insert(events.end(), {static_cast<std::uint8_t>(i == 0 ? 0 : 0x60), 0x90, key, 100});
        events.insert(events.end(), {0x83, 0x00, 0x80, key, 0});
    }
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    return File(0, 480, {events});
}

using Lumavell::Testing::ReadFile;

// The ten planetblupi pieces and every pianobooster course file, sorted.
inline std::vector<std::filesystem::path> RealFiles() {
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 10; ++i) {
        files.push_back(std::filesystem::path(LUMAVELL_PLANETBLUPI_DIR) / ("music00" + std::to_string(i) + ".mid"));
    }
    std::vector<std::filesystem::path> courses;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(LUMAVELL_PIANOBOOSTER_DIR)) {
        if (entry.is_regular_file() && entry.path().extension() == ".mid") courses.push_back(entry.path());
    }
    std::sort(courses.begin(), courses.end());
    files.insert(files.end(), courses.begin(), courses.end());
    return files;
}

}  // namespace MidiFixture
