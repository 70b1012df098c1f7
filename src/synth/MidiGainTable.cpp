#include "synth/MidiGainTable.h"

#include <cmath>

namespace Dozud::V3 {

namespace {

// A linear amplitude through its decibel value, so that zero maps to zero
// rather than through log10(0).
double ViaDecibels(double linear, double dbPerDecade) {
    if (linear <= 0) return 0;
    return MidiGainTable::Db2Gain(dbPerDecade * std::log10(linear));
}

}  // namespace

double MidiGainTable::Db2Gain(double db) { return std::pow(10.0, db / 20.0); }

MidiGainTable::MidiGainTable() {
    constexpr double pi = 3.14159265358979323846;
    for (int i = 0; i < 128; ++i) {
        note2Freq[i] = static_cast<float>(440.0 * std::exp2((i - 69) / 12.0));
        bend2Pitch[i] = static_cast<float>(std::exp2((2.0 * (i - 64) / 127.0) / 12.0));
        volm2Gain[i] = static_cast<float>(ViaDecibels(i / 127.0, 40));
        pan2Left[i] = static_cast<float>(ViaDecibels(std::cos(i / 127.0 * pi / 2), 20));
        pan2Right[i] = static_cast<float>(ViaDecibels(std::sin(i / 127.0 * pi / 2), 20));
    }
}

}  // namespace Dozud::V3
