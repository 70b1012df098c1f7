/*
 * Turns slider steps into voice counts and back: the constructor counts the doublings that fit up
 * to the most, and both conversions are held to that count.
 */
#include "app/songselect/VoiceCountSteps.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Lumavell::Levels::SongSelect {

VoiceCountSteps::VoiceCountSteps(std::int32_t fewest, std::int32_t most) : fewest_(fewest) {
    if (fewest < 1 || most < fewest) {
        throw std::invalid_argument("Voice steps from " + std::to_string(fewest) + " to " + std::to_string(most) +
                                    ": the fewest must be at least 1 and no more than the most");
    }
    // Counted in 64 bits: doubling near the top of the 32-bit range must not overflow.
    for (std::int64_t v = fewest; v * 2 <= most; v *= 2) ++lastStep_;
}

// The clamp bounds the shift: from 8 to 1,024, step 9 becomes 7 and gives 8 << 7 = 1,024.
std::int32_t VoiceCountSteps::Voices(std::int32_t step) const { return fewest_ << std::clamp(step, 0, lastStep_); }

std::int32_t VoiceCountSteps::Step(std::int32_t voices) const {
    if (voices <= fewest_) return 0;
    // For 100 voices from 8, log2(12.5) is about 3.64; adding 0.5 and flooring gives step 4.
    const double doublings = std::log2(static_cast<double>(voices) / fewest_);
    return static_cast<std::int32_t>(std::min<double>(std::floor(doublings + 0.5), lastStep_));
}

}  // namespace Lumavell::Levels::SongSelect
