/*
 * Finds the longest stretch a group's voices can render together, ending where the earliest voice
 * needs its next update.
 */
#include "synth/Sf2GroupSegment.h"

#include <algorithm>

namespace Dozud::V3 {

int StartGroupSegment(std::span<Sf2Voice* const> voices, std::span<bool> live, int frames, Sf2WarningRing& warnings) {
    int n = std::min(frames, MAX_GROUP_SEGMENT);
    bool any = false;
    for (std::size_t l = 0; l < voices.size(); ++l) {
        if (!live[l]) continue;
        if (!voices[l]->StartSegment(warnings)) {
            live[l] = false;
            continue;
        }
        n = std::min(n, voices[l]->FramesToUpdate());
        any = true;
    }
    // With no live voice, n would still hold the capped frame count.
    return any ? n : 0;
}

}  // namespace Dozud::V3
