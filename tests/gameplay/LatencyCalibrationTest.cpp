#include "gameplay/LatencyCalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "gameplay/Scoring.h"

using namespace Lumavell::Levels::Gameplay;

TEST(LatencyCalibration, SixteenSteadyTapsGiveTheirMedianAndScatteredOrFewAskAgain) {
    // Taps 30 ms late with a few ms of jitter and two wild ones: the median ignores the wild taps.
    std::vector<float> taps;
    std::mt19937 random(4);
    std::uniform_real_distribution<float> jitter(-0.008f, 0.008f);
    for (int i = 0; i < 16; ++i) taps.push_back(-0.03f + jitter(random));
    taps[3] = 0.4f;
    taps[9] = std::numeric_limits<float>::quiet_NaN();  // ignored, so one tap short
    LatencyMeasurement m = MeasureTapOffsets(taps);
    EXPECT_EQ(m.tapCount, 15u);
    EXPECT_FALSE(m.Accepted());
    taps.push_back(-0.031f);
    m = MeasureTapOffsets(taps);
    ASSERT_TRUE(m.Accepted());
    EXPECT_NEAR(m.medianOffset, -0.03f, 0.006f);
    // Late taps: the sound comes later than thought.
    EXPECT_NEAR(LatencyAfterMeasurement(0.01f, m.medianOffset), 0.04f, 0.006f);

    std::uniform_real_distribution<float> wild(-0.2f, 0.2f);
    std::vector<float> scattered;
    for (int i = 0; i < 32; ++i) scattered.push_back(wild(random));
    m = MeasureTapOffsets(scattered);
    EXPECT_TRUE(m.enoughTaps);
    EXPECT_FALSE(m.consistent);
    EXPECT_FALSE(MeasureTapOffsets({}).Accepted());
}

TEST(LatencyCalibration, ATapIsMeasuredAgainstTheNearestClick) {
    struct Case {
        double tap;
        float offset;
    };
    // Clicks at 1.0, 1.5, 2.0 ...
    for (const Case c : {Case{1.02, -0.02f}, Case{1.48, 0.02f}, Case{1.74, -0.24f}, Case{0.9, 0.1f}, Case{0.2, 0.8f}}) {
        EXPECT_NEAR(ClickOffset(c.tap, 1.0, 0.5), c.offset, 1e-5) << c.tap;
    }
    EXPECT_NEAR(ClickOffset(1.3, 1.0, 0), -0.3f, 1e-6);  // no period: the first click
}

TEST(LatencyCalibration, APlayOffersItsMedianOnlyWithFiftyConsistentTouches) {
    ScoringManager scoring;
    scoring.calibratedLatencySeconds = 0.02f;
    Block block;
    for (int i = 0; i < 49; ++i)
        scoring.CountScoreForBlock(0.03f + 0.001f * static_cast<float>(i % 5), block, false, false);
    EXPECT_FALSE(scoring.ReportScores(1, false).latencySuggestion.offered);
    scoring.CountScoreForBlock(0.032f, block, false, false);
    scoring.CountScoreForBlock(0.0f, block, true, false);  // a slide has no offset of its own
    const LatencySuggestion suggestion = scoring.ReportScores(1, false).latencySuggestion;
    ASSERT_TRUE(suggestion.offered);
    EXPECT_EQ(suggestion.measurement.tapCount, 50u);
    EXPECT_NEAR(suggestion.suggestedCalibratedSeconds, 0.02f - 0.032f, 1e-6);

    // A play on time has nothing to offer.
    ScoringManager onTime;
    for (int i = 0; i < 60; ++i) onTime.CountScoreForBlock(i % 2 ? 0.002f : -0.002f, block, false, false);
    EXPECT_FALSE(onTime.ReportScores(1, false).latencySuggestion.offered);
}

TEST(LatencyCalibration, ARunMeasuresTapsAgainstTheHeardClicksAndGivesTheNewSetting) {
    // The device reports 20 ms and 10 ms are calibrated already; the sound
    // really comes 45 ms after a click starts, and the player taps on it.
    TapCalibration run({0.02f, 0.01f});
    for (int i = 0; i < 20; ++i) run.AddClick(1.0 + 0.5 * i);
    for (int i = 0; i < 20; ++i) run.AddTap(1.0 + 0.5 * i + 0.045 + (i % 3 - 1) * 0.004);
    run.AddTap(30.0);  // far from every click: a stray
    EXPECT_EQ(run.TapCount(), 20u);
    ASSERT_TRUE(run.Measure().Accepted());
    EXPECT_NEAR(run.Measure().medianOffset, -0.015f, 1e-4);
    EXPECT_NEAR(run.CalibratedSeconds(), 0.025f, 1e-4);  // 20 + 25 = 45 ms
    run.Clear();
    EXPECT_EQ(run.TapCount(), 0u);
    EXPECT_FALSE(run.Measure().Accepted());
}
