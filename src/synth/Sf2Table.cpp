/*
 * Turns an output rate into its sample-time constants and fills pitch and gain tables.
 */
#include "synth/Sf2Table.h"

namespace Dozud::V3 {

Sf2Table::Sf2Table(float rate) : sampleRate(rate), sampleRateRecip(1.0f / rate) {
    // Two milliseconds, truncated: 44100 gives 88.
    minSampleCount = static_cast<std::int32_t>(sampleRate * 0.002);
    for (int i = 0; i < 256; ++i) {
        // Index 128 means no shift; 140 gives 2.0, 116 gives 0.5.
        semi2Pitch[i] = static_cast<float>(std::exp2((i - 128) / 12.0));
        cent2Pitch[i] = static_cast<float>(std::exp2((i - 128) / 1200.0));
        db2Gain[i] = static_cast<float>(Db2Gain(i - 128));
    }
}

}  // namespace Dozud::V3
