#pragma once
// What the four- and sixteen-voice groups share at each segment start.

#include <span>

#include "synth/Sf2Voice.h"
#include "synth/Sf2Warnings.h"

namespace Dozud::V3 {

// The control period: no segment of a group is longer.
constexpr int MAX_GROUP_SEGMENT = 256;

// Starts the next segment of a group's live voices at once: a voice whose
// StartSegment says it has ended leaves `live`. Returns the segment's length,
// at most `frames` and no voice's frames to its next update; 0 when no voice
// is left.
int StartGroupSegment(std::span<Sf2Voice* const> voices, std::span<bool> live, int frames, Sf2WarningRing& warnings);

}  // namespace Dozud::V3
