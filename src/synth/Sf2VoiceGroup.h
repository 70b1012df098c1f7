#pragma once
// Renders four voices at once: their filters run side by side in one vector,
// so the four filter recursions overlap instead of each voice waiting on its
// own previous output frame after frame. Every voice computes exactly what
// Sf2Voice::Process computes for it; only the order in which the four
// contributions are summed into the buffer differs.

#include <span>

#include "synth/Sf2Voice.h"
#include "synth/Sf2Warnings.h"

namespace Dozud::V3 {

constexpr int VOICE_GROUP_SIZE = 4;

void ProcessVoiceGroup(std::span<Sf2Voice* const, VOICE_GROUP_SIZE> voices, std::span<float> buffer,
                       Sf2WarningRing& warnings);

}  // namespace Dozud::V3
