#pragma once
// The latency calibration page, opened from the settings page: a steady
// click through the game's synthesizer, and the player taps along (any
// letter key, Space or Return, a click or a touch on the page). From
// MIN_CALIBRATION_TAPS taps it measures how early or late the player hears
// the click against what the game assumes (the device's reported output
// latency plus the calibrated remainder): taps that scatter too much ask for
// another round; a consistent measurement is shown and stored in the
// settings' audioLatencyOffset, which the judging and the block positions use.

#include <functional>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/AudioOutput.h"
#include "engine/Node.h"
#include "gameplay/GameplayConfigProto.h"
#include "gameplay/LatencyCalibration.h"
#include "synth/Sf2Synth.h"

namespace Lumavell::Levels::Gameplay {

class LatencyCalibrationPage {
public:
    static constexpr double CLICK_PERIOD = 0.6;    // seconds: 100 clicks a minute
    static constexpr int CLICK_CHANNEL = 9;        // percussion
    static constexpr std::uint8_t CLICK_KEY = 76;  // hi wood block
    // Clicks before the taps count, so the player finds the beat first.
    static constexpr int LEAD_IN_CLICKS = 2;

    // Builds the page under `parent`, hidden. The synthesizer (rendered by the
    // level's audio callback), the output (null when silent) and the record
    // are borrowed for the page's life.
    LatencyCalibrationPage(Engine::Application& app, Engine::Node& parent, Dozud::V3::Sf2Synth* synth,
                           Engine::AudioOutput* output, Storage::Protos::Json::V1::GameplayConfigProto& config,
                           std::function<void()> onBack);
    ~LatencyCalibrationPage();
    LatencyCalibrationPage(const LatencyCalibrationPage&) = delete;
    LatencyCalibrationPage& operator=(const LatencyCalibrationPage&) = delete;

    void Open();
    void Close();
    bool IsOpen() const;
    // Every frame while open: clicks on time, taps of this frame, the result.
    void Update();

    // What the page measured last; for tests.
    const LatencyMeasurement& LastMeasurement() const { return measurement_; }
    int TapCount() const { return static_cast<int>(offsets_.size()); }
    // When each click sent so far reaches the player (event clock).
    const std::vector<double>& HeardClicks() const { return heardClicks_; }
    bool Listening() const { return running_; }
    // The time the game assumes the player hears a click sent now.
    float AssumedLatency() const;

private:
    void Restart();
    void Tap(double time);
    void Measure();
    void ShowProgress();

    Engine::Application& app_;
    Dozud::V3::Sf2Synth* synth_;
    Engine::AudioOutput* output_;
    Storage::Protos::Json::V1::GameplayConfigProto& config_;
    std::function<void()> onBack_;

    Engine::Node* page_ = nullptr;
    Engine::Node* status_ = nullptr;
    Engine::Node* result_ = nullptr;

    bool running_ = false;
    double nextClick_ = 0;
    double clickOff_ = -1;
    int clicksSent_ = 0;
    std::vector<double> heardClicks_;  // when each click reaches the player, event clock
    std::vector<float> offsets_;       // of the taps, positive early
    LatencyMeasurement measurement_;
};

}  // namespace Lumavell::Levels::Gameplay
