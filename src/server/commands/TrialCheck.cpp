#include "server/commands/TrialCheck.h"

#include <algorithm>
#include <cmath>

#include "gameplay/Grade.h"
#include "gameplay/Scoring.h"
#include "toolkit/Format.h"

namespace Lumavell::Server {

using Levels::Gameplay::Judgment;
using Levels::Gameplay::ScoringManager;

namespace {

std::int64_t JudgmentCount(const Net::Trial& t) {
    return static_cast<std::int64_t>(t.perfectCount) + t.greatCount + t.goodCount + t.badCount + t.missCount;
}

bool FitsShape(const Net::Trial& t, const ChartShape& shape) {
    const std::int64_t judged = JudgmentCount(t);
    if (t.withdrew) return judged <= shape.MaxJudgments();
    // Each untouched long block is one of the misses.
    const std::int64_t touchedLongsAtLeast = std::max<std::int64_t>(0, shape.longCount - t.missCount);
    return judged >= shape.blockCount + touchedLongsAtLeast && judged <= shape.MaxJudgments();
}

std::string Refused(const std::string& why) { return "Trial refused: " + why; }

// How far the sent accuracy may stray from the counts' own: the game divides
// two float sums, exact for any real play.
constexpr float ACCURACY_TOLERANCE = 1e-4f;

}  // namespace

float AccuracyOfCounts(const Net::Trial& t) {
    const std::int64_t judged = JudgmentCount(t);
    if (judged <= 0) return 0;
    const double gained = ScoringManager::GetJudgmentAccuracyContribution(Judgment::Perfect) * t.perfectCount +
                          ScoringManager::GetJudgmentAccuracyContribution(Judgment::Great) * t.greatCount +
                          ScoringManager::GetJudgmentAccuracyContribution(Judgment::Good) * t.goodCount +
                          ScoringManager::GetJudgmentAccuracyContribution(Judgment::Bad) * t.badCount +
                          ScoringManager::GetJudgmentAccuracyContribution(Judgment::Miss) * t.missCount;
    const double possible = static_cast<double>(ScoringManager::GetJudgmentAccuracyContribution(Judgment::Perfect)) *
                            judged;
    return static_cast<float>(gained / possible);
}

std::string CheckTrial(const Net::Trial& t, const ChartFigures& figures) {
    const std::pair<const char*, std::int32_t> amounts[] = {
        {"perfectCount", t.perfectCount},
        {"greatCount", t.greatCount},
        {"goodCount", t.goodCount},
        {"badCount", t.badCount},
        {"missCount", t.missCount},
        {"score", t.score},
        {"combo", t.combo},
        {"duration", t.duration},
    };
    for (const auto& [name, amount] : amounts) {
        if (amount < 0) return Refused(Systemf::Format("{0} is negative ({1})", name, amount));
    }
    if (t.version != 3) return Refused(Systemf::Format("version {0} is not supported (3 is)", t.version));

    const bool fits = std::any_of(figures.shapes.begin(), figures.shapes.end(),
                                  [&](const ChartShape& shape) { return FitsShape(t, shape); });
    if (!fits) {
        const ChartShape* nearest = figures.shapes.empty() ? nullptr : &figures.shapes.front();
        const std::string chart = nearest == nullptr ? std::string("no chart")
                                                     : Systemf::Format("{0} blocks ({1} of them long)",
                                                                       nearest->blockCount, nearest->longCount);
        return Refused(Systemf::Format(t.withdrew ? "{0} judgments are more than a chart of {1} allows"
                                                  : "{0} judgments do not match the chart of {1}",
                                       JudgmentCount(t), chart));
    }
    // Only Perfect, Great and Good keep the combo going.
    const std::int64_t comboJudgments = static_cast<std::int64_t>(t.perfectCount) + t.greatCount + t.goodCount;
    if (t.combo > comboJudgments) {
        return Refused(Systemf::Format("a combo of {0} needs more than {1} Perfect, Great and Good judgments", t.combo,
                                       comboJudgments));
    }
    if (t.score > figures.MaxScore()) {
        return Refused(
            Systemf::Format("a score of {0} is above the {1} this chart allows", t.score, figures.MaxScore()));
    }
    const float accuracy = AccuracyOfCounts(t);
    if (!(std::fabs(t.accuracy - accuracy) <= ACCURACY_TOLERANCE)) {
        return Refused(
            Systemf::Format("an accuracy of {0} does not follow from the counts ({1})", t.accuracy, accuracy));
    }
    return {};
}

TrialJudgement JudgeTrial(const Net::Trial& t, const ChartFigures& figures) {
    TrialJudgement judgement;
    // Graded on the counts, which the check tied to the chart, rather than on
    // the accuracy as sent.
    const float accuracy = AccuracyOfCounts(t);
    // A play left before the end earns no grade: it would count among the
    // MIDI's graded plays with the accuracy of its first few blocks.
    const std::string& grade = Levels::Gameplay::GetGrade(accuracy).grade;
    judgement.grade = t.withdrew ? std::string() : grade;
    judgement.passed = !t.withdrew && grade != Levels::Gameplay::DefaultGradeCutoffs().back().grade;
    // Grows with how much the chart asks (its judgments) and how well it went:
    // accuracy counts twice, the share of the chart's best score once. A
    // perfect play of a 500-judgment chart is worth about 500.
    const std::int64_t maxScore = figures.MaxScore();
    const double scoreShare = maxScore > 0 ? std::min(1.0, static_cast<double>(t.score) / maxScore) : 0;
    const double performance = figures.MaxJudgments() * static_cast<double>(accuracy) * accuracy * scoreShare;
    judgement.performance = static_cast<std::int32_t>(std::lround(std::min(performance, 2.0e9)));
    return judgement;
}

}  // namespace Lumavell::Server
