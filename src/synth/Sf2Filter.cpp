#include "synth/Sf2Filter.h"

#include <algorithm>
#include <cmath>

namespace Dozud::V3 {

void Sf2Filter::Set(const Sf2Table& table, float sampleSampleRate, float cutoff, float resonance) {
    fc = cutoff;
    q = resonance;
    float limited = std::min(cutoff, FC_LIMIT * table.sampleRate);
    limited = std::min(limited, FC_LIMIT * sampleSampleRate);
    const float w = std::tan(Sf2Table::Pi * limited * table.sampleRateRecip);
    const float w2 = w * w;
    const float r = q > 0 ? q : 1.0f;
    const float n = 1.0f / (w2 + w / r + 1);
    a0 = w2 * n;
    a1 = 2 * a0;
    a2 = a0;
    b1 = 2 * (w2 - 1) * n;
    b2 = (w2 - w / r + 1) * n;
}

}  // namespace Dozud::V3
