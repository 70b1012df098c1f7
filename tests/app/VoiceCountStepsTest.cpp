/*
 * The tests check the mapping between a voice count and a slider step, where each step doubles the
 * count. Step goes from a count to the nearest step and Voices goes back, both held inside the
 * range. The range's ends, uneven ranges and refused ranges are covered too.
 */
#include "app/songselect/VoiceCountSteps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

using Lumavell::Levels::SongSelect::VoiceCountSteps;

TEST(VoiceCountSteps, TheSettingsRangeIsEightDoublingsWithItsEndsOnTheEndSteps) {
    const VoiceCountSteps steps(8, 1024);
    // 8 doubled 7 times is 1024, which makes eight steps, 0 to 7.
    EXPECT_EQ(steps.LastStep(), 7);
    struct Case {
        std::int32_t voices, step;
    };
    // Zero and negative counts have no logarithm, yet must still give step 0.
    const Case cases[] = {
        {8, 0},  {1024, 7}, {128, 4}, {255, 5},  // where the old linear slider stopped
        {90, 3}, {91, 4},                        // 64 * sqrt 2 = 90.5: nearest as a ratio
        {1, 0},  {-5, 0},   {0, 0},   {1000, 7}, {std::numeric_limits<std::int32_t>::max(), 7},
    };
    for (const Case& c : cases) EXPECT_EQ(steps.Step(c.voices), c.step) << c.voices;
    EXPECT_EQ(steps.Voices(-1), 8);
    EXPECT_EQ(steps.Voices(99), 1024);
}

TEST(VoiceCountSteps, EveryStepRoundTripsAndLandsOnAPowerOfTwoInRange) {
    const VoiceCountSteps steps(8, 1024);
    // Zero marks the first pass, which has no earlier count to double.
    std::int32_t previous = 0;
    for (std::int32_t step = 0; step <= steps.LastStep(); ++step) {
        const std::int32_t voices = steps.Voices(step);
        EXPECT_EQ(voices, previous == 0 ? 8 : previous * 2);
        EXPECT_EQ(steps.Step(voices), step);
        previous = voices;
    }
    EXPECT_EQ(previous, 1024);
}

TEST(VoiceCountSteps, ARangeThatIsNoDoublingOfItsStartStopsBelowItsTop) {
    const VoiceCountSteps steps(10, 1000);  // 10 .. 640
    EXPECT_EQ(steps.LastStep(), 6);
    EXPECT_EQ(steps.Voices(steps.LastStep()), 640);
    // By ratio 1000 is nearer to 1280 than to 640, but 1280 lies outside the range, so the last
    // step is the answer.
    EXPECT_EQ(steps.Step(1000), 6);
    // Doubling near the top of the integer range must not overflow.
    EXPECT_EQ(VoiceCountSteps(1, std::numeric_limits<std::int32_t>::max()).LastStep(), 30);
    EXPECT_EQ(VoiceCountSteps(5, 5).LastStep(), 0);
    EXPECT_THROW(VoiceCountSteps(0, 8), std::invalid_argument);
    EXPECT_THROW(VoiceCountSteps(16, 8), std::invalid_argument);
}

}  // namespace
