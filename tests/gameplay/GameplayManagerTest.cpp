#include "gameplay/OneOnlyGameplayManagerV2.h"

#include <gtest/gtest.h>

#include <cmath>

#include "GameplayTestSupport.h"

using namespace GameplayTest;

// In the harness one second is 960 ticks, grace is 480 ticks, look-ahead 960.
// Key 60 is lane 0 at x 50; key 61 lane 1 at x 50 + 900 / 11.

namespace {

float LaneX(int lane) { return 50 + 900.0f / 11 * static_cast<float>(lane); }

}  // namespace

TEST(GameplayManager, LaneCentresTouchTheCanvasEdges) {
    ManagerHarness harness({}, [](OneOnlyGameplayManagerV2& m) {
        m.laneCount = 2;
        m.blockWidth = 120;
    });
    ASSERT_EQ(harness.manager.LaneX().size(), 2u);
    EXPECT_FLOAT_EQ(harness.manager.LaneX()[0], 60);
    EXPECT_FLOAT_EQ(harness.manager.LaneX()[1], 940);
    EXPECT_FLOAT_EQ(harness.level.clock.Ticks(), -960);  // one look-ahead before tick 0
}

TEST(GameplayManager, UntouchedBlocksAreMissedOneGraceAfterTheirTime) {
    ManagerHarness harness({{2000, 2100, 60}, {3000, 4500, 62}});
    harness.RunTo(2480);
    EXPECT_NE(harness.LiveBlockOfKey(60), nullptr);
    harness.Frame(2481);
    EXPECT_EQ(harness.LiveBlockOfKey(60), nullptr);
    EXPECT_EQ(harness.scoring.missCount, 1);

    // A long block's head falls below the line while its body still reaches up.
    harness.RunTo(3600);
    const Block* longBlock = harness.LiveBlockOfKey(62);
    ASSERT_NE(longBlock, nullptr);
    EXPECT_LT(longBlock->posY, 80);
    EXPECT_GT(longBlock->tailY, 80);
    harness.RunTo(4980);
    EXPECT_NE(harness.LiveBlockOfKey(62), nullptr);
    harness.Frame(4981);
    EXPECT_EQ(harness.LiveBlockOfKey(62), nullptr);
    EXPECT_EQ(harness.scoring.missCount, 2);
}

TEST(GameplayManager, TouchesHitWithinTheJudgingWidthAndBadWindowThenTheNearestBlock) {
    ManagerHarness harness({{2000, 2100, 60}, {2200, 2300, 60}, {5000, 5100, 60}});
    harness.RunTo(2080);
    // Exactly half the judging width to the side still hits; the nearer of two
    // blocks on the lane (the one closer in time) wins.
    harness.manager.ProcessTouchDown(1, LaneX(0) + 60, 0);
    ASSERT_EQ(harness.level.played.size(), 1u);
    EXPECT_EQ(harness.level.played[0]->start, 2000);
    EXPECT_EQ(harness.scoring.greatCount, 1);  // 80 ticks = 0.083 s late

    harness.manager.ProcessTouchDown(2, LaneX(0) + 61, 0);  // just outside
    EXPECT_EQ(harness.level.played.size(), 1u);

    // 0.51 s before the block: nothing.
    harness.RunTo(5000 - 0.51f * 960);
    harness.manager.ProcessTouchDown(3, LaneX(0), 0);
    EXPECT_EQ(harness.level.played.size(), 1u);
}

TEST(GameplayManager, ARestingFingerCollectsOnlyTheInstantBlocksItsChainContinues) {
    // Three instant blocks of one virtual finger 0.25 s apart on lane 0, then
    // one 1.6 s later that the finger, cooled down, no longer links to.
    ManagerHarness harness({{2000, 2050, 60}, {2240, 2290, 60}, {2480, 2530, 60}, {4000, 4050, 60}});
    ASSERT_EQ(harness.manager.Chart()[2].prev, 1);
    ASSERT_EQ(harness.manager.Chart()[3].prev, -1);
    auto rest = [&] { harness.manager.ProcessTouchHold(7, LaneX(0), 80); };
    harness.RunTo(2000);
    harness.manager.ProcessTouchDown(7, LaneX(0), 80);
    EXPECT_EQ(harness.scoring.perfectCount, 1);
    harness.RunTo(2400, 16, rest);  // collected at 2240
    EXPECT_EQ(harness.scoring.perfectCount, 2);
    EXPECT_EQ(harness.scoring.score, 8 + 1);  // a held hit is one point
    EXPECT_EQ(harness.scoring.offsetList.size(), 1u);

    // One frame to 0.1 s past the third block, outside the Perfect window: still collected.
    harness.Frame(2480 + 96, rest);
    EXPECT_EQ(harness.scoring.perfectCount, 3);

    // The unlinked block came due long after the finger went down: not its to collect.
    harness.RunTo(4000 + 481, 16, rest);
    EXPECT_EQ(harness.scoring.perfectCount, 3);
    EXPECT_EQ(harness.scoring.missCount, 1);
}

TEST(GameplayManager, HeldLongBlocksCompleteReleaseAndBelongToOneFinger) {
    ManagerHarness harness({{2000, 4000, 60}, {6000, 8000, 60}, {10000, 12000, 60}, {10000, 11000, 66}});
    harness.RunTo(2000);
    harness.manager.ProcessTouchDown(1, LaneX(0), 0);
    ASSERT_NE(harness.manager.HeldBlock(1), nullptr);
    ASSERT_EQ(harness.level.started.size(), 1u);

    // Another finger cannot take the held block.
    harness.manager.ProcessTouchDown(2, LaneX(0), 0);
    EXPECT_EQ(harness.manager.HeldBlock(2), nullptr);
    EXPECT_EQ(harness.scoring.JudgmentCount(), 1);

    // Held to the end: the tail is judged in the first frame at or after it, one point.
    const int before = harness.scoring.score;
    harness.RunTo(4010, 16, [&] { harness.manager.ProcessTouchHold(1, LaneX(0), 80); });
    EXPECT_EQ(harness.manager.HeldBlock(1), nullptr);
    EXPECT_EQ(harness.scoring.perfectCount, 2);
    EXPECT_EQ(harness.scoring.score - before, 1);
    ASSERT_EQ(harness.level.stopped.size(), 1u);

    // Released 0.1 s early: a Great tail.
    harness.RunTo(6000);
    harness.manager.ProcessTouchDown(1, LaneX(0), 0);
    harness.RunTo(8000 - 96);
    harness.manager.ProcessTouchUp(1, LaneX(0), 0);
    EXPECT_EQ(harness.scoring.greatCount, 1);

    // The same finger touching a second long block misses the first.
    harness.RunTo(10000);
    harness.manager.ProcessTouchDown(1, LaneX(0), 0);
    harness.manager.ProcessTouchDown(1, LaneX(6), 0);
    EXPECT_EQ(harness.scoring.missCount, 1);
    EXPECT_EQ(harness.manager.HeldBlock(1)->note->note, 66);
}

TEST(GameplayManager, AHoldCompletedInAFrameThatWouldMissItCountsAsCompleted) {
    ManagerHarness harness({{2000, 3000, 60}});
    harness.RunTo(2000);
    harness.manager.ProcessTouchDown(1, LaneX(0), 0);
    harness.Frame(3000 + 480 + 200);  // past end and grace in one frame
    EXPECT_EQ(harness.scoring.missCount, 0);
    EXPECT_EQ(harness.scoring.perfectCount, 2);
    EXPECT_EQ(harness.level.stopped.size(), 1u);
}

TEST(GameplayManager, HoldsLiftedWhilePausedAreReleasedOnResume) {
    ManagerHarness harness({{2000, 4000, 60}, {2000, 4000, 66}});
    harness.RunTo(2000);
    harness.manager.ProcessTouchDown(1, LaneX(0), 0);
    harness.manager.ProcessTouchDown(2, LaneX(6), 0);
    const std::int32_t stillDown[] = {2};
    harness.manager.ReleaseHoldsExcept(stillDown);
    EXPECT_EQ(harness.manager.HeldBlock(1), nullptr);
    EXPECT_NE(harness.manager.HeldBlock(2), nullptr);
    EXPECT_EQ(harness.scoring.missCount, 1);  // released 2.1 s early
}

TEST(GameplayManager, JudgeTimeOffsetMovesTheTouchGateButNotAutomaticJudgments) {
    auto offset = [](OneOnlyGameplayManagerV2& m) { m.judgeTimeOffset = 0.3f; };
    {
        // 0.25 s late is 0.55 s late after the offset: out of reach.
        ManagerHarness harness({{2000, 2100, 60}}, offset);
        harness.RunTo(2240);
        harness.manager.ProcessTouchDown(1, LaneX(0), 0);
        EXPECT_EQ(harness.scoring.JudgmentCount(), 0);
    }
    {
        // 0.75 s early is 0.45 s early after the offset: a Bad.
        ManagerHarness harness({{2000, 2100, 60}}, offset);
        harness.RunTo(2000 - 720);
        harness.manager.ProcessTouchDown(1, LaneX(0), 0);
        EXPECT_EQ(harness.scoring.badCount, 1);
    }
    {
        // A slide during a hold and the completed tail stay Perfect.
        ManagerHarness harness({{3000, 4000, 60}, {3500, 3550, 60}}, offset);
        ASSERT_EQ(harness.manager.Chart()[1].prev, 0);
        harness.RunTo(3000 - 0.3f * 960);  // on time after the offset
        harness.manager.ProcessTouchDown(1, LaneX(0), 0);
        harness.RunTo(4010, 16, [&] { harness.manager.ProcessTouchHold(1, LaneX(0), 80); });
        EXPECT_EQ(harness.scoring.perfectCount, 3);
    }
}

TEST(GameplayManager, BatchesSpawnOnePerFrameWithTheirConnectors) {
    // Two instant blocks of one finger 0.25 s apart, then two batches at once.
    ManagerHarness harness({{2000, 2050, 60}, {2240, 2290, 60}, {5000, 5100, 61}, {5100, 5200, 63}},
                           [](OneOnlyGameplayManagerV2& m) { m.maxInstantConnectSeconds = 0.5f; });
    harness.RunTo(1500);
    ASSERT_EQ(harness.manager.BlockCount(), 2);
    ASSERT_EQ(harness.manager.ConnectCount(), 1);
    EXPECT_EQ(harness.manager.ConnectAt(0).skinName, SkinNames::BLOCK_INSTANT_CONNECT);
    EXPECT_EQ(harness.LiveBlockOfKey(60)->skinName, SkinNames::BLOCK_INSTANT);
    EXPECT_EQ(harness.manager.BlockAt(1).skinName, SkinNames::BLOCK_INSTANT_INNER);

    harness.RunTo(2600);
    harness.Frame(4500);
    EXPECT_EQ(harness.manager.BlockCount(), 1);
    harness.Frame(4501);
    EXPECT_EQ(harness.manager.BlockCount(), 2);
}

TEST(GameplayManager, SpawningCatchesUpAfterASlowFrame) {
    // Five batches 0.1 s apart; one frame jumps to within half a look-ahead of the fourth.
    ManagerHarness harness({{2000, 2050, 60}, {2096, 2146, 61}, {2192, 2242, 62}, {2288, 2338, 63}, {2384, 2434, 64}});
    harness.Frame(2288 - 480);
    EXPECT_EQ(harness.manager.BlockCount(), 4);  // the first four; the fifth is still high up
    harness.Frame(2288 - 479);
    EXPECT_EQ(harness.manager.BlockCount(), 5);
}

TEST(GameplayManager, ZeroLookAheadGraceAndLanesNeitherDivideByZeroNorIndexOutOfRange) {
    ManagerHarness harness({{0, 100, 60}, {500, 600, 61}}, [](OneOnlyGameplayManagerV2& m) {
        m.cacheBeats = 0;
        m.graceBeats = 0;
        m.laneCount = 0;
    });
    EXPECT_EQ(harness.manager.LaneX().size(), 2u);
    harness.RunTo(0, 1);
    ASSERT_EQ(harness.manager.BlockCount(), 1);
    EXPECT_TRUE(std::isfinite(harness.manager.BlockAt(0).posY));
    harness.Frame(1);
    EXPECT_EQ(harness.scoring.missCount, 1);
    EXPECT_THROW(harness.manager.ProcessLaneDown(100, 2), std::out_of_range);
    EXPECT_THROW(harness.manager.ProcessLaneHold(100, -1), std::out_of_range);

    ManagerHarness empty({});
    empty.RunTo(2000, 100, [&] { empty.manager.ProcessTouchDown(1, 500, 80); });
    EXPECT_EQ(empty.scoring.JudgmentCount(), 0);
}
