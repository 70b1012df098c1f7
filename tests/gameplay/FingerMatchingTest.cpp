#include "gameplay/FingerMatching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace Lumavell::Levels::Gameplay;

// Random batches against trying every combination: few distinct positions
// (so many exact ties, where the first in finger order must win), lane
// centres that do not add exactly in float, and fingers still at 0.
TEST(FingerMatching, GivesTheExhaustiveSearchesAssignmentTiesIncluded) {
    std::mt19937 random(21);
    FingerMatcher matcher;
    for (int round = 0; round < 3000; ++round) {
        const auto fingers = static_cast<std::size_t>(1 + random() % 14);
        const auto blocks = static_cast<std::size_t>(1 + random() % std::min<std::size_t>(fingers, 12));
        const int style = round % 3;
        auto position = [&] {
            if (style == 0) return static_cast<float>(100 * (random() % 4));
            if (style == 1) return 60 + 1800.0f / 11 * static_cast<float>(random() % 12);
            return static_cast<float>(random() % 5 == 0 ? 0 : random() % 1920) + 0.1f;
        };
        std::vector<float> fingerX(fingers), blockX(blocks);
        for (float& x : fingerX) x = position();
        for (float& x : blockX) x = position();
        std::sort(blockX.begin(), blockX.end());
        std::vector<std::int32_t> expected(blocks), actual(blocks);
        const float expectedCost = MatchFingersExhaustively(fingerX, blockX, expected);
        const float actualCost = matcher.Match(fingerX, blockX, actual);
        ASSERT_EQ(actual, expected) << "round " << round;
        ASSERT_EQ(actualCost, expectedCost) << "round " << round;
    }
}

TEST(FingerMatching, MoreBlocksThanFingersOrNoneAssignNothing) {
    FingerMatcher matcher;
    std::vector<std::int32_t> out(3, 7);
    EXPECT_EQ(matcher.Match(std::vector<float>{0, 1}, std::vector<float>{0, 1, 2}, out), 0);
    EXPECT_EQ(out, (std::vector<std::int32_t>{-1, -1, -1}));
    EXPECT_EQ(matcher.Match(std::vector<float>{0, 1}, std::vector<float>{}, std::span<std::int32_t>()), 0);
    // 128 fingers at one place: every combination ties, the first wins at once.
    std::vector<float> fingerX(128, 0.0f), blockX(64);
    for (std::size_t i = 0; i < blockX.size(); ++i) blockX[i] = static_cast<float>(i);
    std::vector<std::int32_t> first(64);
    matcher.Match(fingerX, blockX, first);
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], static_cast<std::int32_t>(i));
}
