#pragma once
// A voice group's per-lane sums for a whole buffer: every group of the
// buffer adds its lanes here frame by frame, and MixInto adds the sums into
// the buffer once, rather than each group turning its lanes into stereo on
// its own. The buffer's first group writes its frames instead of adding
// them, so the sums are never cleared as a whole. Allocated once.

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace Dozud::V3 {

template <int Lanes>
class Sf2LaneSumsOf {
public:
    static constexpr int MAX_FRAMES = 2048;

    Sf2LaneSumsOf() : sums_(static_cast<std::size_t>(2 * Lanes * MAX_FRAMES)) {}
    // After the buffer's groups (at most MAX_FRAMES frames): adds the sums
    // into the interleaved stereo buffer, and makes them ready for the next.
    void MixInto(std::span<float> buffer);
    // Per frame: the left lanes, then the right lanes.
    float* Data() { return sums_.data(); }
    bool Written() const { return written_; }
    void MarkWritten() { written_ = true; }
    void ZeroFrom(int frame, int frames) {
        if (frame < frames) std::fill(sums_.begin() + 2 * Lanes * frame, sums_.begin() + 2 * Lanes * frames, 0.0f);
    }

private:
    std::vector<float> sums_;
    bool written_ = false;
};

// For the group that writes a buffer's sums: zeroes whatever frames it did
// not reach (all its voices ended) when it returns.
template <int Lanes>
struct Sf2ZeroRest {
    Sf2LaneSumsOf<Lanes>* sums;  // null: another group wrote the sums
    const int& reached;
    int frames;
    ~Sf2ZeroRest() {
        if (sums) sums->ZeroFrom(reached, frames);
    }
};

// Each lane count mixes its own way (Sf2VoiceGroup.cpp, Sf2WideVoiceGroup.cpp).
template <>
void Sf2LaneSumsOf<4>::MixInto(std::span<float> buffer);
template <>
void Sf2LaneSumsOf<16>::MixInto(std::span<float> buffer);

}  // namespace Dozud::V3
