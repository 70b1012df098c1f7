#pragma once
// Renders four voices at once: their filters run side by side in one vector,
// so the four filter recursions overlap instead of each voice waiting on its
// own previous output frame after frame. Every voice reads, filters and
// steps exactly as Sf2Voice::Process does for it; its gain may differ in the
// last bits (the volume envelope is brought up to date at each segment start,
// and the group's segments end at every voice's updates), and the four
// contributions are summed in another order. A null entry is a lane without
// a voice: two or three voices still render together.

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
