/*
 * Feeds timings in seconds to the scoring manager and checks the judgments, score, combo, accuracy
 * and final report. A positive timing is early and a negative one late. Each hit updates counters
 * that the report later reads, so the longer cases build on every call before them, and inserting
 * a hit shifts the numbers that follow.
 */
#include "gameplay/Scoring.h"

#include <gtest/gtest.h>

#include <cmath>

#include "GameplayTestSupport.h"
#include "gameplay/GameplayConfigProto.h"

using namespace GameplayTest;

namespace {

Block BlockOfType(BlockType type) {
    Block block;
    block.type = type;
    return block;
}

}  // namespace

TEST(Scoring, RulesGiveTheDocumentedValues) {
    ScoringManager scoring;
    struct Case {
        float timing;
        Judgment judgment;
    };
    // The windows use the size of the timing and exclude their upper limit: 0.049 is Perfect while
    // 0.05 is already Great, and 0.5 is no longer Bad.
    for (const Case& c : {Case{0.0f, Judgment::Perfect}, Case{-0.049f, Judgment::Perfect}, Case{0.05f, Judgment::Great},
                          Case{-0.15f, Judgment::Good}, Case{0.199f, Judgment::Good}, Case{0.2f, Judgment::Bad},
                          Case{-0.5f, Judgment::Miss}}) {
        EXPECT_EQ(scoring.GetTimingJudgment(c.timing), c.judgment) << c.timing;
    }
    EXPECT_NEAR(ScoringManager::GetTimingScoreMultiplier(0), 1.06, 1e-6);
    EXPECT_NEAR(ScoringManager::GetTimingScoreMultiplier(0.05f), 0.741, 1e-3);
    EXPECT_NEAR(ScoringManager::GetComboScoreMultiplier(0), 0.0809, 1e-6);
    EXPECT_NEAR(ScoringManager::GetComboScoreMultiplier(10), 0.539, 1e-3);
    EXPECT_NEAR(ScoringManager::GetComboScoreMultiplier(100), 0.997, 1e-3);
    EXPECT_FLOAT_EQ(ScoringManager::GetBlockTypeScoreMultiplier(BlockType::LONG), 0.6f);
    // A value outside the known block types must throw instead of yielding some multiplier.
    EXPECT_THROW(ScoringManager::GetBlockTypeScoreMultiplier(static_cast<BlockType>(7)), std::logic_error);
}

TEST(Scoring, HitsAddScoreComboAndAccuracy) {
    RecordingView view;
    ScoringManager scoring;
    scoring.Init(1, &view);
    // The first perfect hit scores at most trunc(100 x 1.06 x 0.0809) = 8.
    scoring.CountScoreForBlock(0, BlockOfType(BlockType::SHORT), false, false);
    EXPECT_EQ(scoring.score, 8);
    // Eight more hits bring the combo to 9, so the next one is scored as the tenth.
    for (int i = 0; i < 8; ++i) scoring.CountScoreForBlock(0, BlockOfType(BlockType::SHORT), false, false);
    ASSERT_EQ(scoring.combo, 9);

    // 0.03 s early at combo 9 becoming 10: Perfect, +46, not counted early.
    const int before = scoring.score;
    EXPECT_EQ(scoring.CountScoreForBlock(0.03f, BlockOfType(BlockType::SHORT), false, false), Judgment::Perfect);
    EXPECT_EQ(scoring.score - before, 46);
    EXPECT_EQ(scoring.earlyCount, 0);

    // A completed long tail: exactly one point but a full judgment.
    const int beforeTail = scoring.score;
    // The third argument marks a held hit, whose timing stays out of the offset list. That is why
    // 11 Perfects leave only 10 offsets.
    scoring.CountScoreForBlock(0, BlockOfType(BlockType::LONG), true, true);
    EXPECT_EQ(scoring.score - beforeTail, 1);
    EXPECT_EQ(scoring.combo, 11);
    EXPECT_EQ(scoring.perfectCount, 11);
    EXPECT_EQ(scoring.offsetList.size(), 10u);  // held hits record no offset

    // A Bad adds 50 of 300 and breaks the combo, yet adds a little score.
    const int beforeBad = scoring.score;
    EXPECT_EQ(scoring.CountScoreForBlock(-0.3f, BlockOfType(BlockType::SHORT), false, false), Judgment::Bad);
    EXPECT_GT(scoring.score, beforeBad);
    EXPECT_EQ(scoring.combo, 0);
    EXPECT_EQ(scoring.lateCount, 1);
    // Eleven Perfects at 300 and one Bad at 50 give 3350 of 3600, about 0.93.
    EXPECT_FLOAT_EQ(scoring.accuracy, (11 * 300.0f + 50) / (12 * 300.0f));

    // A released long tail 0.6 s early is a Miss, counted early.
    EXPECT_EQ(scoring.CountScoreForBlock(0.6f, BlockOfType(BlockType::LONG), false, true), Judgment::Miss);
    EXPECT_EQ(scoring.missCount, 1);
    EXPECT_EQ(scoring.earlyCount, 1);

    // An untouched block: a miss without score, offset or spark.
    const int beforeMiss = scoring.score;
    scoring.CountMiss();
    EXPECT_EQ(scoring.score, beforeMiss);
    EXPECT_EQ(scoring.missCount, 2);
    // Misses raise the possible total too: 11 Perfects, one Bad and two Misses make 14 judgments
    // of 300 each.
    EXPECT_EQ(scoring.perfectAccuracyFactor, 14 * 300.0f);
    EXPECT_FALSE(view.judgments.back().touched);
    // Breaking the combo resets the running value but keeps the highest one.
    EXPECT_EQ(scoring.maxCombo, 11);
}

TEST(Scoring, ReportDividesTheSpreadByTheCountAndMarksPlaysWithoutOffsets) {
    ScoringManager scoring;
    scoring.Init(1, nullptr);
    PlayResult empty = scoring.ReportScores(3, false);
    EXPECT_EQ(empty.offsetCount, 0);
    // No offsets means no average, marked by NaN, while the spread stays 0. Readers of the result
    // have to test for NaN before using the average.
    EXPECT_TRUE(std::isnan(empty.offsetAverage));
    EXPECT_EQ(empty.offsetStd, 0);

    // Four offsets, each 0.1 from their mean of 0, give sqrt(0.04 / 4) = 0.1. Dividing by three
    // instead would give about 0.115 and fail the check.
    for (float offset : {0.1f, -0.1f, 0.1f, -0.1f})
        scoring.CountScoreForBlock(offset, BlockOfType(BlockType::SHORT), false, false);
    PlayResult result = scoring.ReportScores(3, true);
    EXPECT_NEAR(result.offsetAverage, 0, 1e-6);
    EXPECT_NEAR(result.offsetStd, 0.1, 1e-6);
    EXPECT_TRUE(result.withdrew);
    EXPECT_EQ(result.greatCount, 4);

    // Uploaded at speeds 1 to 2 with the default judge windows only.
    struct Upload {
        float speed;
        float perfectTime;
        float badTime;
        bool uploads;
    };
    using Lumavell::Storage::Protos::Json::V1::GameplayConfigProto;
    const GameplayConfigProto defaults;
    for (const Upload& u :
         {Upload{0.5f, 0.05f, 0.5f, false}, Upload{1, 0.05f, 0.5f, true}, Upload{2, 0.05f, 0.5f, true},
          Upload{2.5f, 0.05f, 0.5f, false}, Upload{1, 0.08f, 0.5f, false}, Upload{1.5f, 0.05f, 0.6f, false}}) {
        // Each case starts from the defaults, so a row is refused only for the value it changes:
        // the speed, the Perfect window or the Bad window.
        GameplayConfigProto config = defaults;
        config.perfectTime = u.perfectTime;
        config.badTime = u.badTime;
        scoring.Init(u.speed, nullptr);
        scoring.LoadGameplayConfig(config);
        EXPECT_EQ(scoring.ReportScores(0, false).shouldUploadTrial, u.uploads)
            << u.speed << " " << u.perfectTime << " " << u.badTime;
    }
}

TEST(Scoring, ProgressStaysWithinTheBarForEmptyPiecesLeadInAndTail) {
    EXPECT_FLOAT_EQ(ComputeProgress(480, 960), 0.5f);
    EXPECT_FLOAT_EQ(ComputeProgress(-960, 960), 0);
    EXPECT_FLOAT_EQ(ComputeProgress(2000, 960), 1);
    // The plain quotient -10 / -1 is 10 and would be clamped to 1, so a negative position has to
    // give 0 before any division counts.
    EXPECT_FLOAT_EQ(ComputeProgress(-10, -1), 0);
    // A length of 0 cannot be divided by; any time past the start then counts as finished.
    EXPECT_FLOAT_EQ(ComputeProgress(10, 0), 1);
}

TEST(Scoring, ATimingThatIsNoNumberIsAMissThatScoresNothing) {
    RecordingView view;
    ScoringManager scoring;
    scoring.Init(1, &view);
    // NaN compares false with every window limit, and converting a NaN product to an integer is
    // undefined in C++, so such timings must be sorted out before a score is computed.
    for (float timing : {std::nanf(""), INFINITY, -INFINITY}) {
        EXPECT_EQ(scoring.CountScoreForBlock(timing, BlockOfType(BlockType::SHORT), false, false), Judgment::Miss);
    }
    EXPECT_EQ(scoring.score, 0);
    EXPECT_EQ(scoring.missCount, 3);
}
