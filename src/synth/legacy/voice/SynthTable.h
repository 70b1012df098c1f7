#pragma once
// Pitch and gain tables of the legacy library, built once. Lookups through
// the functions clamp their index, since notes, tunings and velocities come
// from files and can lie outside the tables.

#include <algorithm>
#include <array>
#include <cmath>

namespace Dozud::Synth {

struct SynthTable {
    static constexpr double Pi = 3.14159265358979323846;
    static constexpr double Pi2 = 2 * Pi;
    static constexpr int Note2FreqLeng = 128;
    static constexpr int Semi2PitcLeng = 256;
    static constexpr int Cent2PitcLeng = 256;
    static constexpr int Velc2GainLeng = 128;
    static constexpr int Semi2PitcShif = 128;
    static constexpr int Cent2PitcShif = 128;

    // Base 20, not 10: the tables of the FM voice are built on the same curve.
    static double Deci2Gain(double decibels) { return std::pow(20.0, decibels / 20); }
    static int Clmp2Note(int note) { return std::clamp(note, 0, 127); }

    // Built on first use, so tables of other files built at start-up can rely
    // on them whatever order the files are initialised in.
    static const std::array<double, Note2FreqLeng>& Note2Freq();
    static const std::array<double, Semi2PitcLeng>& Semi2Pitc();  // index semitones + 128
    static const std::array<double, Cent2PitcLeng>& Cent2Pitc();  // index cents + 128
    static const std::array<double, Velc2GainLeng>& Velc2Gain();
    static const std::array<double, Velc2GainLeng>& Pcnt2Gain();

    static double NoteFreq(int note) { return Note2Freq()[static_cast<std::size_t>(Clmp2Note(note))]; }
    static double SemiPitch(int semitones) {
        return Semi2Pitc()[static_cast<std::size_t>(std::clamp(semitones + Semi2PitcShif, 0, 255))];
    }
    static double CentPitch(int cents) {
        return Cent2Pitc()[static_cast<std::size_t>(std::clamp(cents + Cent2PitcShif, 0, 255))];
    }
    static double VelocityGain(int velocity) {
        return Velc2Gain()[static_cast<std::size_t>(std::clamp(velocity, 0, 127))];
    }
    static double PercentGain(int velocity) {
        return Pcnt2Gain()[static_cast<std::size_t>(std::clamp(velocity, 0, 127))];
    }
};

}  // namespace Dozud::Synth
