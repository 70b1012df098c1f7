#pragma once
// The two sound models of the SoundFont synthesizer. AsDesigned is the cheap
// model the game was built on: samples read without interpolation, envelope
// stages as straight lines in amplitude, no modulators, a channel pan on top
// of the zone's pan. Standard follows the SoundFont 2.04 model more closely,
// at some cost: 4-point interpolation, decay and release in decibels, the
// bank's stored modulators and the default ones (Sf2Modulator), one
// constant-power pan of the channel's and the zone's pan together, and the
// modulation envelope's attack on the convex curve. The rules Standard adds are here, so that the
// voice and the synthesizer only choose between the two.

#include <cstdint>
#include <optional>
#include <string_view>

#include "synth/Sf2Table.h"

namespace Dozud::V3 {

enum class Sf2Quality : std::uint8_t { AsDesigned = 0, Standard = 1 };

// "designed" or "standard"; nothing for any other text.
std::optional<Sf2Quality> ParseSf2Quality(std::string_view text);
std::string_view Sf2QualityName(Sf2Quality quality);

namespace Sf2Standard {

// The range of a volume envelope in decibels: level 1 is full scale, level 0
// this far below it; decay and release move the level in a straight line, so
// the sound falls by equal decibels in equal times.
constexpr double ENVELOPE_RANGE_DB = 96.0;
// initialAttenuation in decibels per unit: the format says centibels (0.1),
// but banks are voiced on hardware that applies 0.04 dB a unit, and other
// SoundFont synthesizers follow it.
constexpr double ATTENUATION_DB_PER_UNIT = 0.04;
// A releasing voice ends once its envelope is this quiet (-60 dB): below what
// a mix lets anyone hear, and each voice ended sooner is work saved.
constexpr float RELEASE_END_GAIN = 1e-3f;
// A releasing voice whose output stays within this for a whole buffer ends
// too (-80 dB): a soft voice's release is heard no further down.
constexpr float QUIET_OUTPUT = 1e-4f;

// Envelope level (0-1) to a linear gain, and back; a gain of 0 is level 0.
float LevelToGain(float level);
float GainToLevel(float gain);

// The modulation envelope's attack as the standard model shapes it: its
// linear rise x (0-1) on the SoundFont convex curve, 1 + (20/96) log10(x^2),
// from 0. Banks are voiced for it: a slow attack opens a filter within its
// first tenth rather than at its end.
float ConvexAttack(float x);

// The channel's pan (controller 10, 64 the centre) added to the zone's
// (-500 to 500, tenths of a percent), then one constant-power law: each side
// 0.707 at the centre, 1 and 0 at the ends. From the table's 128 steps, so
// the audio thread can apply a pan change without a trigonometric call.
void PanGains(const Sf2Table& table, std::uint8_t channelPan, int zonePan, float& left, float& right);

// Four-point cubic (Catmull-Rom) interpolation between x0 and x1 at fraction
// f (0-1), with the neighbours xm1 before x0 and x2 after x1.
inline float Interpolate4(float xm1, float x0, float x1, float x2, float f) {
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return ((c3 * f + c2) * f + c1) * f + x0;
}

}  // namespace Sf2Standard

}  // namespace Dozud::V3
