#include "app/TrialOfPlay.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "storage/MiscHelper.h"

namespace Lumavell::Levels {

namespace {

// Whole milliseconds, truncated; a time that is no number or out of range
// (a clock gone wrong) is clamped rather than left to an undefined cast.
std::int32_t DurationMs(float seconds) {
    const double ms = std::trunc(static_cast<double>(seconds) * 1000.0);
    if (!(ms > 0)) return 0;
    if (ms >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(ms);
}

}  // namespace

std::optional<Net::Trial> TrialOfPlay(const Gameplay::PlayResult& result, const Dozud::V3::MidiFile* midiFile) {
    if (!result.shouldUploadTrial || midiFile == nullptr) return std::nullopt;
    Net::Trial trial;
    trial.withdrew = result.withdrew;
    trial.hash = Net::MiscHelper::GetHexEncodedMd5Hash(std::span<const std::uint8_t>(midiFile->bytes));
    trial.score = result.score;
    trial.combo = result.maxComboCount;
    trial.accuracy = result.accuracy;
    trial.duration = DurationMs(result.time);
    trial.perfectCount = result.perfectCount;
    trial.greatCount = result.greatCount;
    trial.goodCount = result.goodCount;
    trial.badCount = result.badCount;
    trial.missCount = result.missCount;
    return trial;
}

}  // namespace Lumavell::Levels
