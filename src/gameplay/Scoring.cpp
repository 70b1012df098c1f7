/*
 * Grades each timing against four windows and folds the result into counts, combo, score and
 * accuracy, sending every change to the view if there is one. Touches come in through
 * CountScoreForBlock and untouched blocks through CountMiss; both add 300 to the accuracy
 * denominator and end in UpdateAccuracy. ReportScores reads the totals without changing them. Init
 * and LoadGameplayConfig set the view and the windows but clear no totals, so they belong before
 * the first judgment.
 */
#include "gameplay/Scoring.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "gameplay/GameplayConfigProto.h"

namespace Lumavell::Levels::Gameplay {

void ScoringManager::Init(float playbackSpeed, IGameplayView* gameplayView) {
    view_ = gameplayView;
    shouldUploadTrial = playbackSpeed >= 1 && playbackSpeed <= 2;
}

void ScoringManager::LoadGameplayConfig(const Storage::Protos::Json::V1::GameplayConfigProto& config) {
    perfectTiming = config.perfectTime;
    greatTiming = config.greatTime;
    goodTiming = config.goodTime;
    badTiming = config.badTime;
    calibratedLatencySeconds = config.audioLatencyOffset;
}

// The first match wins, so the windows must ascend. Bounds are exclusive: with the defaults,
// exactly 0.05 s off is Great and 0.5 s is a Miss. NaN fails each comparison and ends as a Miss.
Judgment ScoringManager::GetTimingJudgment(float timing) const {
    const float t = std::fabs(timing);
    if (t < perfectTiming) return Judgment::Perfect;
    if (t < greatTiming) return Judgment::Great;
    if (t < goodTiming) return Judgment::Good;
    if (t < badTiming) return Judgment::Bad;
    return Judgment::Miss;
}

float ScoringManager::GetBlockTypeScoreMultiplier(BlockType type) {
    switch (type) {
        case BlockType::INSTANT: return 1.0f;
        case BlockType::SHORT: return 1.0f;
        case BlockType::LONG: return 0.6f;
    }
    throw std::logic_error("Block type " + std::to_string(static_cast<int>(type)) + " is not implemented");
}

// Expects a magnitude, which the caller ensures with fabs: a negative timing would lift the factor
// above 1.06. Dead on time gives 1.06, 0.05 s off about 0.74, 0.2 s off about 0.25.
float ScoringManager::GetTimingScoreMultiplier(float timing) {
    return static_cast<float>(1.06 * std::exp(-7.16 * static_cast<double>(timing)));
}

// Counts below 1 are raised to 1, as the logarithm of 0 is minus infinity. The factor is 0.0809 at
// combo 1 and about 1.0 at combo 100.
float ScoringManager::GetComboScoreMultiplier(std::int32_t count) {
    return static_cast<float>(0.199 * std::log(static_cast<double>(std::max(count, 1))) + 0.0809);
}

float ScoringManager::GetJudgmentAccuracyContribution(Judgment judgment) {
    switch (judgment) {
        case Judgment::Perfect: return 300;
        case Judgment::Great: return 200;
        case Judgment::Good: return 100;
        case Judgment::Bad: return 50;
        case Judgment::Miss: return 0;
    }
    return 0;
}

bool ScoringManager::CheckShouldKeepComboFromJudgment(Judgment judgment) {
    return judgment == Judgment::Perfect || judgment == Judgment::Great || judgment == Judgment::Good;
}

// Points earned over points possible: a Perfect, a Great and a Miss give 500 / 900, about 0.56.
void ScoringManager::UpdateAccuracy() {
    accuracy = perfectAccuracyFactor > 0 ? accuracyFactor / perfectAccuracyFactor : 0;
    if (view_) view_->OnAccuracyChanged(accuracy);
}

Judgment ScoringManager::CountScoreForBlock(float timing, const Block& block, bool isHolding, bool isLongTail) {
    const Judgment judgment = GetTimingJudgment(timing);
    // A completed tail weighs 1.0 like an instant block, not the 0.6 of its long block.
    const float blockTypeMultiplier = GetBlockTypeScoreMultiplier(isLongTail ? BlockType::INSTANT : block.type);
    if (view_) view_->OnJudgment(judgment, true, block.posX, block.posY);

    // Held hits stay out of the offsets, which feed the average, the spread and the latency
    // suggestion.
    if (!isHolding) {
        offsetList.push_back(timing);
        if (judgment != Judgment::Perfect) {
            if (timing > 0) ++earlyCount;
            else if (timing < 0) ++lateCount;
        }
    }
    switch (judgment) {
        case Judgment::Perfect: ++perfectCount; break;
        case Judgment::Great: ++greatCount; break;
        case Judgment::Good: ++goodCount; break;
        case Judgment::Bad: ++badCount; break;
        case Judgment::Miss: ++missCount; break;
    }

    // The combo changes before the score is worked out, so a hit is scored with itself included,
    // and a Bad falls back to the factor of combo 1.
    if (CheckShouldKeepComboFromJudgment(judgment)) {
        ++combo;
        maxCombo = std::max(maxCombo, combo);
        if (view_) view_->OnComboChanged(combo);
    } else {
        combo = 0;
        if (view_) view_->OnComboCleared();
    }

    std::int32_t addition = 1;
    if (!isHolding) {
        // An instant block hit dead on time as the 100th in a row gives 100 * 1 * 1.06 * 0.997,
        // about 105.7, cut to 105.
        const float raw = scoreBase * blockTypeMultiplier * GetTimingScoreMultiplier(std::fabs(timing)) *
                          GetComboScoreMultiplier(combo);
        // A timing that is no number (a clock run at a NaN speed) scores
        // nothing rather than an undefined conversion.
        addition = std::isfinite(raw) ? static_cast<std::int32_t>(std::clamp(raw, 0.0f, 1e6f)) : 0;
    }
    score += addition;
    if (view_) view_->OnScoreChanged(score, addition);

    // A held hit earns a single point but carries full weight in the accuracy.
    accuracyFactor += GetJudgmentAccuracyContribution(judgment);
    perfectAccuracyFactor += 300;
    UpdateAccuracy();
    return judgment;
}

void ScoringManager::CountMiss() {
    if (view_) view_->OnJudgment(Judgment::Miss, false, 0, 0);
    combo = 0;
    if (view_) view_->OnComboCleared();
    ++missCount;
    // Only the denominator grows, so a miss lowers the accuracy without touching the score or the
    // offsets.
    perfectAccuracyFactor += 300;
    UpdateAccuracy();
}

bool ScoringManager::HasDefaultJudgeWindows() const {
    // The settings hold the same float literals, so an untouched window compares equal.
    return perfectTiming == DEFAULT_PERFECT_TIMING && greatTiming == DEFAULT_GREAT_TIMING &&
           goodTiming == DEFAULT_GOOD_TIMING && badTiming == DEFAULT_BAD_TIMING;
}

PlayResult ScoringManager::ReportScores(float time, bool withdrew) const {
    PlayResult result;
    result.perfectCount = perfectCount;
    result.greatCount = greatCount;
    result.goodCount = goodCount;
    result.badCount = badCount;
    result.missCount = missCount;
    result.score = score;
    result.accuracy = accuracy;
    result.maxComboCount = maxCombo;
    result.earlyCount = earlyCount;
    result.lateCount = lateCount;
    result.offsetCount = static_cast<std::int32_t>(offsetList.size());
    result.time = time;
    result.withdrew = withdrew;
    result.shouldUploadTrial = shouldUploadTrial && HasDefaultJudgeWindows();  // withdrawn plays are reported too
    result.latencySuggestion = SuggestLatencyFromPlay(offsetList, calibratedLatencySeconds);
    if (offsetList.empty()) {
        result.offsetAverage = std::numeric_limits<float>::quiet_NaN();
        result.offsetStd = 0;
        return result;
    }
    // Offsets of 0.02 and -0.04 give an average of -0.01 (late) and a spread of 0.03.
    double sum = 0;
    for (float offset : offsetList) sum += offset;
    const double n = static_cast<double>(offsetList.size());
    const double average = sum / n;
    double squares = 0;
    for (float offset : offsetList) squares += (offset - average) * (offset - average);
    result.offsetAverage = static_cast<float>(average);
    // Divided by the count: the spread of one play's offsets, not a sum that grows with its length.
    result.offsetStd = static_cast<float>(std::sqrt(squares / n));
    return result;
}

float ComputeProgress(float ticks, float endTicks) {
    // Written as a negation so that a NaN end is caught along with zero, which would divide by
    // zero below.
    if (!(endTicks > 0)) return ticks >= 0 ? 1.0f : 0.0f;
    return std::clamp(ticks / endTicks, 0.0f, 1.0f);
}

}  // namespace Lumavell::Levels::Gameplay
