#pragma once
// A voice's two-pole low-pass (bilinear transform), coefficients set at
// control rate, run per sample.

#include "synth/Sf2Table.h"

namespace Dozud::V3 {

struct Sf2Filter {
    static constexpr float FC_LIMIT = 0.49f;

    float fc = 0;  // requested cut-off in Hz
    float q = 1;   // resonance as a linear factor
    float a0 = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    float h1 = 0, h2 = 0;

    // The cut-off is kept below FC_LIMIT of both the output rate and the
    // rate of the sample being played.
    void Set(const Sf2Table& table, float sampleSampleRate, float cutoff, float resonance);

    float Process(float x) {
        const float y = a0 * x + h1;
        h1 = a1 * x + h2 - b1 * y;
        h2 = a2 * x - b2 * y;
        return y;
    }
};

}  // namespace Dozud::V3
