#pragma once
// A voice's two-pole low-pass (bilinear transform), coefficients set at
// control rate, run per sample. It keeps its last two inputs and outputs
// (direct form I) rather than two transposed-form accumulators: the same
// filter, but each output waits on one multiply-subtract of the previous one
// instead of three operations, which is what bounds a voice's render loop.

#include "synth/Sf2Table.h"

namespace Dozud::V3 {

struct Sf2Filter {
    static constexpr float FC_LIMIT = 0.49f;
    static constexpr double POLE_MARGIN = 1.0 / (1 << 20);
    static constexpr double PEAK_GAIN = 4;  // +12 dB

    float fc = 0;          // requested cut-off in Hz
    float q = 1;           // resonance as a linear factor
    float limitedFc = -1;  // the cut-off the coefficients are for, after the limits
    float a0 = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    void Clear() { x1 = x2 = y1 = y2 = 0; }

    // The cut-off is kept below FC_LIMIT of both the output rate and the
    // rate of the sample being played. A resonance above 1 is compensated
    // (see Set) so that the gain at the cut-off stays within PEAK_GAIN.
    void Set(const Sf2Table& table, float sampleSampleRate, float cutoff, float resonance);

    float Process(float x) {
        // Set makes a1 = 2 a0 and a2 = a0 (a low-pass).
        const float y = (a0 * (x + 2 * x1 + x2) - b2 * y2) - b1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

}  // namespace Dozud::V3
