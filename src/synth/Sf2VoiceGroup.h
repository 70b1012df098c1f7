#pragma once
// Renders four voices at once: their filters run side by side in one vector,
// so the four filter recursions overlap instead of each voice waiting on its
// own previous output frame after frame. Every voice computes exactly what
// Sf2Voice::Process computes for it; only the order in which the four
// contributions are summed into the buffer differs. A null entry is a lane
// without a voice: two or three voices still render together.

#include <span>

#include "synth/Sf2LaneSums.h"
#include "synth/Sf2Voice.h"
#include "synth/Sf2Warnings.h"

namespace Dozud::V3 {

constexpr int VOICE_GROUP_SIZE = 4;

using Sf2LaneSums = Sf2LaneSumsOf<VOICE_GROUP_SIZE>;

// With `sums`, the group adds into them (the buffer must fit); without, it
// adds straight into the buffer.
void ProcessVoiceGroup(std::span<Sf2Voice* const, VOICE_GROUP_SIZE> voices, std::span<float> buffer,
                       Sf2WarningRing& warnings, Sf2LaneSums* sums = nullptr);

}  // namespace Dozud::V3
