#pragma once
// How late the player hears and sees the game, and how to measure it.
//
// The sound of a note played at game time T reaches the player at
// T + latency: the device's own output latency (known from its buffer) plus
// what it does not report (the driver, a Bluetooth headset), which the player
// measures by tapping to a steady click. The play judges every touch and draws
// every block against that heard time, so a player in step with the music is
// judged on time and sees the blocks cross the line as the notes sound.
//
// Offsets follow the game's convention: seconds, positive when a tap comes
// early. The calibration page plays clicks and gives their start times and
// the taps to a TapCalibration, which measures each tap against the click as
// heard and the taps together (MeasureTapOffsets: median, spread); an
// accepted measurement gives the new setting (CalibratedSeconds). After a
// play the result screen may offer the same for the play's own offsets
// (PlayResult::latencySuggestion, from SuggestLatencyFromPlay).

#include <cstddef>
#include <span>
#include <vector>

namespace Lumavell::Levels::Gameplay {

// At least this many taps make a calibration.
inline constexpr std::size_t MIN_CALIBRATION_TAPS = 16;
// Taps whose middle half spreads wider than this are too scattered to trust: ask again.
inline constexpr float MAX_CALIBRATION_SPREAD = 0.06f;
// A play offers its own median once it has this many judged touches...
inline constexpr std::size_t MIN_PLAY_OFFSETS = 50;
// ...spread no wider than this (a play's touches scatter more than taps to a click).
inline constexpr float MAX_PLAY_SPREAD = 0.1f;
// Medians smaller than this are not worth offering after a play.
inline constexpr float MIN_PLAY_SUGGESTION = 0.005f;

// Everything the heard time is late by, in seconds.
struct LatencyModel {
    // What the audio device reports for its buffers (AudioOutput::OutputLatencySeconds).
    float deviceOutputSeconds = 0;
    // The player's measured remainder: GameplayConfigProto::audioLatencyOffset.
    float calibratedSeconds = 0;

    float TotalSeconds() const { return deviceOutputSeconds + calibratedSeconds; }
};

struct LatencyMeasurement {
    std::size_t tapCount = 0;
    float medianOffset = 0;  // seconds, positive when the taps came early
    float spread = 0;        // interquartile range of the offsets, seconds
    bool enoughTaps = false;
    bool consistent = false;  // spread within the limit

    bool Accepted() const { return enoughTaps && consistent; }
};

// Median and spread of tap offsets. Non-finite offsets are ignored.
LatencyMeasurement MeasureTapOffsets(std::span<const float> offsets, std::size_t minTaps = MIN_CALIBRATION_TAPS,
                                     float maxSpread = MAX_CALIBRATION_SPREAD);

// Offset of a tap from the nearest of clicks heard at firstClick + k * period
// (k = 0, 1, ...; all on one clock, in seconds), positive when early: within
// half a period either way. A tap before the first click is measured against it.
float ClickOffset(double tapSeconds, double firstClickSeconds, double periodSeconds);

// The calibrated remainder after taps came `medianOffset` early under the
// current one: early taps mean the sound comes sooner than thought.
inline float LatencyAfterMeasurement(float currentCalibratedSeconds, float medianOffset) {
    return currentCalibratedSeconds - medianOffset;
}

// One run of the calibration page: the moments its clicks were started and
// the player's taps, all on one clock (the engine's event clock, seconds).
// Each tap is measured against the nearest click as heard under `model`;
// taps more than MAX_TAP_DISTANCE from every heard click are strays and left out.
class TapCalibration {
public:
    static constexpr double MAX_TAP_DISTANCE = 0.5;

    explicit TapCalibration(LatencyModel model) : model_(model) {}

    void AddClick(double startedSeconds) { clicks_.push_back(startedSeconds); }
    void AddTap(double tapSeconds);
    std::size_t TapCount() const { return offsets_.size(); }
    std::span<const float> Offsets() const { return offsets_; }
    LatencyMeasurement Measure() const { return MeasureTapOffsets(offsets_); }
    // The new calibrated remainder (audioLatencyOffset) the taps give; use it
    // only when Measure() is accepted.
    float CalibratedSeconds() const;
    void Clear();

private:
    LatencyModel model_;
    std::vector<double> clicks_;
    std::vector<float> offsets_;
};

// After a play: the play's median offset, offered as a new calibrated
// remainder when the play had enough judged touches, consistent ones, and the
// median is worth a change.
struct LatencySuggestion {
    bool offered = false;
    LatencyMeasurement measurement;
    float suggestedCalibratedSeconds = 0;  // the new audioLatencyOffset
};

LatencySuggestion SuggestLatencyFromPlay(std::span<const float> playOffsets, float currentCalibratedSeconds);

}  // namespace Lumavell::Levels::Gameplay
