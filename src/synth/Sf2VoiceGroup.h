#pragma once
// Renders four voices at once: their filters run side by side in one vector,
// so the four filter recursions overlap instead of each voice waiting on its
// own previous output frame after frame. Every voice computes exactly what
// Sf2Voice::Process computes for it; only the order in which the four
// contributions are summed into the buffer differs. A null entry is a lane
// without a voice: two or three voices still render together.

#include <span>
#include <vector>

#include "synth/Sf2Voice.h"
#include "synth/Sf2Warnings.h"

namespace Dozud::V3 {

constexpr int VOICE_GROUP_SIZE = 4;

// The four lanes' sums for a whole buffer: every group adds its lanes here
// frame by frame, and MixInto adds the sums into the buffer once, rather than
// each group turning its lanes into stereo on its own. Allocated once.
class Sf2LaneSums {
public:
    static constexpr int MAX_FRAMES = 2048;

    Sf2LaneSums();
    // After the buffer's groups (at most MAX_FRAMES frames): adds the sums
    // into the interleaved stereo buffer, and makes them ready for the next.
    void MixInto(std::span<float> buffer);
    float* Data() { return sums_.data(); }
    // The first group of a buffer writes its frames instead of adding them,
    // so the sums are never cleared as a whole.
    bool Written() const { return written_; }
    void MarkWritten() { written_ = true; }
    void ZeroFrom(int frame, int frames);

private:
    std::vector<float> sums_;  // per frame: four left lanes, four right lanes
    bool written_ = false;
};

// With `sums`, the group adds into them (the buffer must fit); without, it
// adds straight into the buffer.
void ProcessVoiceGroup(std::span<Sf2Voice* const, VOICE_GROUP_SIZE> voices, std::span<float> buffer,
                       Sf2WarningRing& warnings, Sf2LaneSums* sums = nullptr);

}  // namespace Dozud::V3
