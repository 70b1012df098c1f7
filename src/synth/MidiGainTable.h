#pragma once
// The MIDI laws both synthesizers play by, in one table: note frequencies,
// pitch bend, volume and expression as squares of value / 127, and a
// constant-power pan. The SoundFont synthesizer's Sf2Table adds what depends
// on the output rate.

#include <array>

namespace Dozud::V3 {

struct MidiGainTable {
    static constexpr float VelcRecip = 1.0f / 127.0f;

    std::array<float, 128> note2Freq{};   // 440 x 2^((i - 69) / 12)
    std::array<float, 128> bend2Pitch{};  // the factor for a pitch-bend MSB of i, about -1 to +1 semitone
    std::array<float, 128> volm2Gain{};   // (i / 127)^2
    std::array<float, 128> pan2Left{};    // cos(i / 127 x pi / 2)
    std::array<float, 128> pan2Right{};   // sin(i / 127 x pi / 2)

    MidiGainTable();

    static double Db2Gain(double db);
};

}  // namespace Dozud::V3
