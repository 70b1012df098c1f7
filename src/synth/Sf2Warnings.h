#pragma once
// Warnings raised on the audio thread wait here, as plain records, until the
// main thread formats and logs them: the audio thread never builds a string.

#include <atomic>
#include <cstdint>

#include "synth/SpscRing.h"

namespace Dozud::V3 {

struct Sf2Warning {
    enum class Kind : std::uint8_t { PhaseNegative, OutputSpan };
    Kind kind = Kind::PhaseNegative;
    float max = 0;
    float min = 0;
};

class Sf2WarningRing {
public:
    explicit Sf2WarningRing(std::size_t capacity) : ring_(capacity) {}

    // Audio thread. A full ring counts the warning as dropped.
    void Post(Sf2Warning::Kind kind, float max = 0, float min = 0) {
        if (!ring_.TryPush({kind, max, min})) dropped_.fetch_add(1, std::memory_order_relaxed);
    }

    // Main thread: logs every waiting warning; returns how many there were.
    int Drain();

private:
    SpscRing<Sf2Warning> ring_;
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace Dozud::V3
