#pragma once
// Turns the manager's reports into judgments, combo, score and accuracy. Pure
// logic: every visible effect goes to the view as an event.

#include <cstdint>
#include <vector>

#include "gameplay/Block.h"
#include "gameplay/GameplayView.h"
#include "gameplay/Judgment.h"
#include "gameplay/LatencyCalibration.h"

namespace Lumavell::Storage::Protos::Json::V1 {
struct GameplayConfigProto;
}

namespace Lumavell::Levels::Gameplay {

// What a play hands to the result screen and the upload.
struct PlayResult {
    std::int32_t perfectCount = 0, greatCount = 0, goodCount = 0, badCount = 0, missCount = 0;
    std::int32_t score = 0;
    float accuracy = 0;
    std::int32_t maxComboCount = 0;
    std::int32_t earlyCount = 0, lateCount = 0;
    std::int32_t offsetCount = 0;  // touches judged without holding; 0 means there is no average to show
    float offsetAverage = 0;       // NaN when offsetCount is 0
    float offsetStd = 0;           // population standard deviation, 0 when offsetCount is 0
    float time = 0;                // seconds since the level started
    bool withdrew = false;
    // An allowed speed and the default judge windows: a ranking compares
    // only plays judged alike, so wider windows are kept on the device.
    bool shouldUploadTrial = false;
    // The play's median offset as a new audio latency, when the play had
    // enough consistent touches to offer it (`latencySuggestion.offered`).
    LatencySuggestion latencySuggestion;
};

class ScoringManager {
public:
    static constexpr float DEFAULT_PERFECT_TIMING = 0.05f, DEFAULT_GREAT_TIMING = 0.15f, DEFAULT_GOOD_TIMING = 0.2f,
                           DEFAULT_BAD_TIMING = 0.5f;
    float perfectTiming = DEFAULT_PERFECT_TIMING, greatTiming = DEFAULT_GREAT_TIMING, goodTiming = DEFAULT_GOOD_TIMING,
          badTiming = DEFAULT_BAD_TIMING;
    bool shouldUploadTrial = true;
    float scoreBase = 100;

    std::int32_t score = 0;
    std::int32_t combo = 0;
    float accuracyFactor = 0;
    float perfectAccuracyFactor = 0;
    float accuracy = 0;
    std::int32_t perfectCount = 0, greatCount = 0, goodCount = 0, badCount = 0, missCount = 0;
    std::int32_t maxCombo = 0;
    std::int32_t earlyCount = 0, lateCount = 0;
    std::vector<float> offsetList;
    // The calibrated audio latency the play ran with, so the result can
    // suggest a better one.
    float calibratedLatencySeconds = 0;

    // Uploads only happen at playback speeds from 1 to 2.
    void Init(float playbackSpeed, IGameplayView* view);
    // Judge windows from the settings.
    void LoadGameplayConfig(const Storage::Protos::Json::V1::GameplayConfigProto& config);
    // So that recording offsets never allocates during play.
    void ReserveJudgments(std::size_t count) { offsetList.reserve(count); }

    // `timing` in seconds, positive when early. `isHolding` marks hits by a
    // finger already down (slides, completed tails): one point each.
    Judgment CountScoreForBlock(float timing, const Block& block, bool isHolding, bool isLongTail);
    // A block that was never touched.
    void CountMiss();

    // The result uploads when shouldUploadTrial is set and the judge
    // windows are the defaults.
    PlayResult ReportScores(float time, bool withdrew) const;
    bool HasDefaultJudgeWindows() const;

    Judgment GetTimingJudgment(float timing) const;
    static float GetBlockTypeScoreMultiplier(BlockType type);
    static float GetTimingScoreMultiplier(float timing);
    static float GetComboScoreMultiplier(std::int32_t count);
    static float GetJudgmentAccuracyContribution(Judgment judgment);
    static bool CheckShouldKeepComboFromJudgment(Judgment judgment);

    std::int32_t JudgmentCount() const { return perfectCount + greatCount + goodCount + badCount + missCount; }

private:
    void UpdateAccuracy();
    IGameplayView* view_ = nullptr;
};

// The play's progress for the progress bar, from 0 to 1: safe for pieces
// without notes and for the negative ticks of the lead-in.
float ComputeProgress(float ticks, float endTicks);

}  // namespace Lumavell::Levels::Gameplay
