#include "synth/Sf2Lfo.h"

#include <cmath>

namespace Dozud::V3 {

void Sf2Lfo::On(const Sf2Table& table, double delay, double freq) {
    const double samples = static_cast<double>(table.sampleRate) * delay;
    delayTime = samples < 2e9 ? static_cast<std::int32_t>(samples) : 2000000000;
    if (delayTime < table.minSampleCount) delayTime = 0;
    phase = 0.5;
    value = 0;
    step = static_cast<float>(2.0 * freq * table.sampleRateRecip);
}

void Sf2Lfo::Advance(std::int32_t count) {
    // The delay is counted down once per advance: the oscillator stays at 0
    // until an advance finds it used up.
    if (delayTime > 0) {
        delayTime -= count;
        value = 0;
        return;
    }
    const double p = phase;
    phase = p + static_cast<double>(step) * count;
    value = static_cast<float>(p < 1 ? 2 * p - 1 : 3 - 2 * p);
    if (phase > 2) {
        phase -= 2;
        if (phase > 2) phase = std::fmod(phase, 2.0);
    }
}

}  // namespace Dozud::V3
