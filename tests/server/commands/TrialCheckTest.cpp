// Trials checked against the charts of real pieces: real plays pass,
// tampered ones are refused with the reason.

#include <gtest/gtest.h>

#include <functional>

#include "TrialFixtures.h"
#include "server/commands/ChartFigures.h"
#include "server/commands/TrialCheck.h"
#include "toolkit/Log.h"

using namespace Lumavell::Server;
using namespace Lumavell::Server::Testing;
using Lumavell::Net::Trial;

namespace {

// Silences the log for as long as it lives. The destructor turns it on again even when an ASSERT
// leaves the test early.
struct QuietLog {
    QuietLog() { Systemf::Log::SetEcho(false); }
    ~QuietLog() { Systemf::Log::SetEcho(true); }
};

}  // namespace

TEST(TrialCheck, RealPlaysOnEveryScreenShapePassAndAutoplayGradesTop) {
    QuietLog quiet;
    for (const std::string& path : RealPiecePaths()) {
        const std::string bytes = ReadPiece(path);
        // Computed once per piece and without a width, so the same figures must accept the plays
        // from every screen width below.
        const ChartFigures figures = ComputeChartFigures(bytes);
        // Fatal, since without any shape there is nothing to hold a play against.
        ASSERT_FALSE(figures.shapes.empty()) << path;
        for (const float width : CommonCanvasWidths()) {
            const Trial trial = AutoplayTrial(bytes, width);
            EXPECT_EQ(CheckTrial(trial, figures), "") << path << " at width " << width;
            EXPECT_LE(trial.score, figures.MaxScore()) << path;
            const TrialJudgement judgement = JudgeTrial(trial, figures);
            EXPECT_EQ(judgement.grade, "SS") << path;
            EXPECT_TRUE(judgement.passed) << path;
            EXPECT_GT(judgement.performance, 0) << path;
        }
        // A player who leaves half-way sent what they judged so far.
        const Trial left = AutoplayTrial(bytes, 1920, 5);
        ASSERT_TRUE(left.withdrew);
        // A withdrawn play passes the check with fewer judgments than the chart has, but it is
        // neither passed nor graded.
        EXPECT_EQ(CheckTrial(left, figures), "") << path;
        EXPECT_FALSE(JudgeTrial(left, figures).passed) << path;
        EXPECT_EQ(JudgeTrial(left, figures).grade, "") << path;
    }
}

TEST(TrialCheck, LongBlocksMissedUntouchedCountOnceAndTheBoundIsTheChartsOwn) {
    QuietLog quiet;
    // A piece with long blocks: a player who touches nothing misses each block once.
    for (const std::string& path : RealPiecePaths()) {
        const ChartFigures figures = ComputeChartFigures(ReadPiece(path));
        const ChartShape& shape = figures.shapes.front();
        Trial nothing;
        // The other fields keep their defaults, which fit a play where nothing was hit. One miss
        // per block must do even for long blocks, which can be judged more than once when they are
        // touched.
        nothing.missCount = shape.blockCount;
        EXPECT_EQ(CheckTrial(nothing, figures), "") << path;
        EXPECT_EQ(JudgeTrial(nothing, figures).grade, "F");
        EXPECT_FALSE(JudgeTrial(nothing, figures).passed);
        // The rest is about long blocks, so pieces without any say nothing here.
        if (shape.longCount == 0) continue;
        // One miss fewer than blocks cannot be: some long block would have been judged only once yet touched.
        Trial oneShort = nothing;
        oneShort.missCount = shape.blockCount - 1;
        bool anyShapeOneLess = false;
        // A trial does not say which shape it was played on, so one miss fewer may be right for a
        // smaller shape. With shapes of 100 and 99 blocks, 99 misses could be honest and the check
        // is left out; with 100 and 101 they must be refused.
        for (const ChartShape& other : figures.shapes) anyShapeOneLess |= other.blockCount <= shape.blockCount - 1;
        if (!anyShapeOneLess) {
            EXPECT_NE(CheckTrial(oneShort, figures), "") << path;
        }
    }
}

TEST(TrialCheck, TamperedTrialsAreRefusedWithTheReason) {
    QuietLog quiet;
    const std::string bytes = ReadPiece(RealPiecePaths()[1]);
    const ChartFigures figures = ComputeChartFigures(bytes);
    const Trial real = AutoplayTrial(bytes);
    // The untouched trial has to pass first, so that each refusal below is due to the change
    // alone.
    ASSERT_EQ(CheckTrial(real, figures), "");

    // Each change aims at one rule and leaves the earlier ones satisfied where it can, so that the
    // expected reason is the one reported. The score case goes just 1 above the most the chart
    // allows.
    const struct {
        const char* what;
        std::function<void(Trial&)> tamper;
        const char* reason;
    } cases[] = {
        {"score above the chart's best", [&](Trial& t) { t.score = static_cast<int>(figures.MaxScore()) + 1; },
         "this chart allows"},
        {"a judgment more", [](Trial& t) { ++t.perfectCount; }, "judgments do not match the chart"},
        {"a judgment fewer", [](Trial& t) { t.perfectCount = 0; }, "judgments do not match the chart"},
        {"negative count", [](Trial& t) { t.greatCount = -1; }, "greatCount is negative"},
        {"negative score", [](Trial& t) { t.score = -5; }, "score is negative"},
        {"combo above the hits",
         [](Trial& t) {
             // Turning the perfects into misses keeps the number of judgments, and the accuracy is
             // set to match. What is left wrong is the combo, which now claims hits that no longer
             // exist.
             t.missCount += t.perfectCount;
             t.perfectCount = 0;
             t.accuracy = 0;
         },
         "combo of"},
        {"accuracy not from the counts", [](Trial& t) { t.accuracy = 0.5f; }, "does not follow from the counts"},
        {"other version", [](Trial& t) { t.version = 2; }, "version 2 is not supported"},
        {"withdrawn, yet more than the chart",
         [](Trial& t) {
             // A withdrawn play may have fewer judgments than the chart, so it takes far too many
             // of them to be caught.
             t.withdrew = true;
             t.perfectCount *= 3;
         },
         "more than a chart of"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so changes do not add up.
        Trial trial = real;
        c.tamper(trial);
        const std::string why = CheckTrial(trial, figures);
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(why.rfind("Trial refused: ", 0), 0u) << c.what;
    }
}

TEST(TrialCheck, ANoteFreePieceAllowsOnlyAnEmptyPlayAndDamagedBytesThrow) {
    QuietLog quiet;
    // Header and one empty track: a file the game reads, with nothing to play.
    const std::string empty("MThd\0\0\0\6\0\0\0\1\1\xe0MTrk\0\0\0\4\0\xff\x2f\0", 26);
    const ChartFigures figures = ComputeChartFigures(empty);
    EXPECT_EQ(figures.MaxJudgments(), 0);
    EXPECT_EQ(figures.MaxScore(), 0);
    // A default trial has nothing judged and no score, which is the one play that fits such a
    // chart.
    EXPECT_EQ(CheckTrial(Trial{}, figures), "");
    Trial one;
    one.missCount = 1;
    EXPECT_NE(CheckTrial(one, figures), "");

    // Nothing at all, a header cut short, another kind of file, and a track that claims far more
    // bytes than follow. All must end in a runtime_error, never in an empty chart that would look
    // valid.
    for (const std::string& bad : {std::string(), std::string("MThd"), std::string("RIFF\0\0\0\0", 8),
                                   std::string("MThd\0\0\0\6\0\0\0\1\0\0MTrk\xff\xff\xff\xff", 22)}) {
        EXPECT_THROW(ComputeChartFigures(bad), std::runtime_error);
    }
}

TEST(TrialCheck, TheCacheComputesAPieceOnceAndKnowsUnknownHashes) {
    QuietLog quiet;
    ChartFiguresCache cache;
    int reads = 0;
    const std::string bytes = ReadPiece(RealPiecePaths()[0]);
    // Counts its calls, which shows whether the cache needed the bytes again.
    auto read = [&]() -> std::optional<std::string> {
        ++reads;
        return bytes;
    };
    // The key is taken as given; the cache does not compare it with the bytes.
    const auto first = cache.Get("a", read);
    const auto second = cache.Get("a", read);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->MaxScore(), second->MaxScore());
    EXPECT_EQ(reads, 1);
    // A reader that finds nothing gives an empty result, which the caller can tell apart from a
    // damaged file: that one throws.
    EXPECT_FALSE(cache.Get("b", [] { return std::optional<std::string>(); }));
    EXPECT_THROW(cache.Get("c", [] { return std::optional<std::string>("junk"); }), std::runtime_error);
}
