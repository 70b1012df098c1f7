#pragma once
// The synthesizer voices slider moves in doublings from the fewest voices the
// settings allow to the most (8, 16, ..., 1,024), so it only ever lands on a
// power of two: a linear slider over that range stops on values like 255.
//
//   VoiceCountSteps steps(8, 1024);   // 8 steps: 0 is 8 voices, 7 is 1,024
//   steps.Voices(4);                  // 128
//   steps.Step(100);                  // 4: 128 is the nearest in the doubling scale

#include <cstdint>

namespace Lumavell::Levels::SongSelect {

class VoiceCountSteps {
public:
    // `fewest` at least 1 and no more than `most`; a `most` that is no power
    // of two times `fewest` is left out of the scale (its last step is below).
    VoiceCountSteps(std::int32_t fewest, std::int32_t most);

    std::int32_t LastStep() const { return lastStep_; }
    // A step outside 0..LastStep() is taken as the nearest end.
    std::int32_t Voices(std::int32_t step) const;
    // The step whose voice count is nearest as a ratio (half-way rounds up);
    // counts outside the scale give its ends.
    std::int32_t Step(std::int32_t voices) const;

private:
    std::int32_t fewest_;
    std::int32_t lastStep_ = 0;
};

}  // namespace Lumavell::Levels::SongSelect
