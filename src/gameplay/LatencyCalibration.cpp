/*
 * Estimates how far taps fall from their clicks. An offset is click time minus tap time, so early
 * taps are positive and late ones negative. The median of the offsets is the estimate, and the
 * distance between their quartiles tells how well the taps agree. Calibration by tapping and the
 * suggestion after a play share this measurement and differ in where their offsets come from.
 */
#include "gameplay/LatencyCalibration.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Lumavell::Levels::Gameplay {

namespace {

// Linear interpolation between order statistics of sorted values, q in [0, 1].
float Quantile(const std::vector<float>& sorted, float q) {
    // Needs at least one value, since size() - 1 would wrap on an empty vector. With four values
    // and q 0.5 the position is 1.5, halfway between the second and the third.
    const float position = q * static_cast<float>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const float t = position - static_cast<float>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * t;
}

}  // namespace

LatencyMeasurement MeasureTapOffsets(std::span<const float> offsets, std::size_t minTaps, float maxSpread) {
    std::vector<float> sorted;
    sorted.reserve(offsets.size());
    for (float offset : offsets) {
        // A NaN would break the ordering std::sort relies on, so such offsets are not counted as
        // taps either.
        if (std::isfinite(offset)) sorted.push_back(offset);
    }
    LatencyMeasurement measurement;
    measurement.tapCount = sorted.size();
    measurement.enoughTaps = sorted.size() >= std::max<std::size_t>(minTaps, 1);
    if (sorted.empty()) return measurement;
    std::sort(sorted.begin(), sorted.end());
    measurement.medianOffset = Quantile(sorted, 0.5f);
    measurement.spread = Quantile(sorted, 0.75f) - Quantile(sorted, 0.25f);
    measurement.consistent = measurement.spread <= maxSpread;
    return measurement;
}

float ClickOffset(double tapSeconds, double firstClickSeconds, double periodSeconds) {
    if (!(periodSeconds > 0) || !std::isfinite(tapSeconds) || !std::isfinite(firstClickSeconds)) {
        return static_cast<float>(firstClickSeconds - tapSeconds);
    }
    // Picks the nearest click, but none before the first. With clicks from 1.0 every 0.5 seconds,
    // a tap at 1.6 gives k = 1 and offset -0.1; a tap at 0.2 gives k = 0 and 0.8.
    const double k = std::max(0.0, std::round((tapSeconds - firstClickSeconds) / periodSeconds));
    return static_cast<float>(firstClickSeconds + k * periodSeconds - tapSeconds);
}

void TapCalibration::AddTap(double tapSeconds) {
    if (!std::isfinite(tapSeconds)) return;
    const double latency = model_.TotalSeconds();
    // Starting at infinity means a tap made before any click is recorded fails the distance limit
    // below and is dropped.
    double nearest = std::numeric_limits<double>::infinity();
    for (double click : clicks_) {
        const double offset = click + latency - tapSeconds;
        if (std::fabs(offset) < std::fabs(nearest)) nearest = offset;
    }
    if (std::fabs(nearest) <= MAX_TAP_DISTANCE) offsets_.push_back(static_cast<float>(nearest));
}

float TapCalibration::CalibratedSeconds() const {
    // The offsets already include the model's latency, so their median corrects the current
    // calibration and is not a latency by itself.
    return LatencyAfterMeasurement(model_.calibratedSeconds, Measure().medianOffset);
}

void TapCalibration::Clear() {
    clicks_.clear();
    offsets_.clear();
}

LatencySuggestion SuggestLatencyFromPlay(std::span<const float> playOffsets, float currentCalibratedSeconds) {
    LatencySuggestion suggestion;
    suggestion.measurement = MeasureTapOffsets(playOffsets, MIN_PLAY_OFFSETS, MAX_PLAY_SPREAD);
    suggestion.suggestedCalibratedSeconds = LatencyAfterMeasurement(currentCalibratedSeconds,
                                                                    suggestion.measurement.medianOffset);
    // The suggested value is filled in either way; a small or unreliable median only leaves it
    // unoffered.
    suggestion.offered = suggestion.measurement.Accepted() &&
                         std::fabs(suggestion.measurement.medianOffset) >= MIN_PLAY_SUGGESTION;
    return suggestion;
}

}  // namespace Lumavell::Levels::Gameplay
