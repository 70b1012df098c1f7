/*
 * Maps quality names to the enum and back, and holds the level, attack and pan formulas of the
 * standard model. The formulas are pure functions whose results stay within fixed ends whatever
 * the input.
 */
#include "synth/Sf2Quality.h"

#include <algorithm>
#include <cmath>

namespace Dozud::V3 {

std::optional<Sf2Quality> ParseSf2Quality(std::string_view text) {
    if (text == "designed") return Sf2Quality::AsDesigned;
    if (text == "standard") return Sf2Quality::Standard;
    return std::nullopt;
}

std::string_view Sf2QualityName(Sf2Quality quality) {
    return quality == Sf2Quality::Standard ? "standard" : "designed";
}

namespace Sf2Standard {

float LevelToGain(float level) {
    // The negated test also catches NaN. Level 0 gives true silence rather than -96 dB; level 0.5
    // is -48 dB, about 0.004.
    if (!(level > 0)) return 0;
    if (level >= 1) return 1;
    return static_cast<float>(std::pow(10.0, -ENVELOPE_RANGE_DB * (1.0 - level) / 20.0));
}

float GainToLevel(float gain) {
    if (!(gain > 0)) return 0;
    if (gain >= 1) return 1;
    const double level = 1.0 + 20.0 * std::log10(static_cast<double>(gain)) / ENVELOPE_RANGE_DB;
    return static_cast<float>(std::max(level, 0.0));
}

float ConvexAttack(float x) {
    if (!(x > 0)) return 0;
    if (x >= 1) return 1;
    const double y = 1.0 + (40.0 / ENVELOPE_RANGE_DB) * std::log10(static_cast<double>(x));
    return static_cast<float>(std::max(y, 0.0));
}

// The centre, 64 with zone pan 0, is position 0 and rounds 63.5 to step 64; the clamp keeps the
// index within 0 to 127.
void PanGains(const Sf2Table& table, std::uint8_t channelPan, int zonePan, float& left, float& right) {
    const int channel = (std::min<int>(channelPan, 127) - 64) * 500 / 64;
    const int position = std::clamp(channel + zonePan, -500, 500);
    const auto index = static_cast<std::size_t>(std::lround((position + 500) * 127 / 1000.0));
    left = table.pan2Left[index];
    right = table.pan2Right[index];
}

}  // namespace Sf2Standard

}  // namespace Dozud::V3
