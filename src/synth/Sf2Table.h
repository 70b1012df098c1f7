#pragma once
// Lookup tables and unit conversions for one output sample rate, built once
// per synthesizer and shared read-only by all its voices; the MIDI gain and
// pitch laws come from MidiGainTable, which the simple synthesizer shares.

#include <array>
#include <cmath>
#include <cstdint>

#include "synth/MidiGainTable.h"

namespace Dozud::V3 {

struct Sf2Table : MidiGainTable {
    static constexpr float Pi = 3.1415927f;
    static constexpr float Pi2 = 6.2831855f;
    static constexpr int Semi2PitchCenter = 128;
    static constexpr int Db2GainCenter = 128;

    float sampleRate = 0;
    float sampleRateRecip = 0;
    // Envelope stages and oscillator delays shorter than this become 0.
    std::int32_t minSampleCount = 0;
    std::array<float, 256> semi2Pitch{};
    std::array<float, 256> cent2Pitch{};
    std::array<float, 256> db2Gain{};

    explicit Sf2Table(float sampleRate);

    static double Cent2Pitch(double cent) { return std::exp2(cent / 1200.0); }
    static double Timecent2Sec(double timecent) { return std::exp2(timecent / 1200.0); }
    static double AbsCent2Freq(double absCent) { return 8.176 * std::exp2(absCent / 1200.0); }
};

}  // namespace Dozud::V3
