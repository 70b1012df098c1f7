#pragma once
// A voice's low-frequency oscillator: a triangle that starts at 0 rising,
// after an optional delay, advanced at control rate.

#include <cstdint>

#include "synth/Sf2Table.h"

namespace Dozud::V3 {

struct Sf2Lfo {
    const char* name = "";  // "vib" or "mod"
    float step = 0;         // phase units per sample; a cycle is 2 units
    std::int32_t delayTime = 0;
    double phase = 0.5;
    float value = 0;

    // Delay in seconds, frequency in Hz.
    void On(const Sf2Table& table, double delay, double freq);
    void Advance(std::int32_t count);
    // The value the next advance will give: it reads the phase as it is now.
    float NextValue() const {
        if (delayTime > 0) return 0;
        return static_cast<float>(phase < 1 ? 2 * phase - 1 : 3 - 2 * phase);
    }
};

}  // namespace Dozud::V3
