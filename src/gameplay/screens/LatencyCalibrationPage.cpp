/*
 * Plays a click on a fixed beat, notes when each one should be heard, and turns the player's taps
 * into a new latency offset in the settings record. Open or the Again button starts a round. From
 * then on Update, called every frame, sends the clicks and passes presses to Tap, which compares
 * each with the nearest heard click and hands over to Measure once there are enough. Measure
 * either drops the taps and keeps listening, or stores the offset and ends the round. Clicks and
 * taps are compared directly, so both must be in seconds on the event clock.
 */
#include "gameplay/screens/LatencyCalibrationPage.h"

#include <algorithm>
#include <cmath>

#include "engine/Button.h"
#include "engine/Ui.h"
#include "gameplay/screens/HudLabel.h"
#include "gameplay/screens/ScreenText.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::Gameplay {

using Engine::KeyCode;
using Engine::Node;
using Engine::TextAlign;

namespace {

// The keys that count as a tap: letters, Space and Return (Escape leaves).
bool IsTapKey(KeyCode key) {
    // The range test relies on letter key codes being the lowercase ASCII values.
    const auto k = static_cast<std::int32_t>(key);
    return (k >= 'a' && k <= 'z') || key == KeyCode::Space || key == KeyCode::Return;
}

}  // namespace

// Both button handlers capture this, so neither may fire once the object is destroyed.
LatencyCalibrationPage::LatencyCalibrationPage(Engine::Application& application, Node& parent,
                                               Dozud::V3::Sf2Synth* clickSynth, Engine::AudioOutput* audioOutput,
                                               Storage::Protos::Json::V1::GameplayConfigProto& record,
                                               std::function<void()> back)
    : app_(application), synth_(clickSynth), output_(audioOutput), config_(record), onBack_(std::move(back)) {
    page_ = &parent.AddChild("CalibrationPage");
    page_->rect.Fill();
    Node& panel = Engine::Ui::Panel(*page_, "Panel", {0.05f, 0.06f, 0.11f, 0.98f});
    panel.rect.Fill(60, 40, 60, 40);
    // A click or a touch anywhere on the page counts as a tap.
    Node& title = HudLabel(panel, "Title", 48, TextAlign::MiddleCenter, {0.5f, 1}, {0, -40}, {1400, 70}, true);
    title.text->text = ScreenText("Audio latency");
    Node& how = HudLabel(panel, "How", 28, TextAlign::MiddleCenter, {0.5f, 1}, {0, -130}, {1500, 90});
    how.text->text = Systemf::Format(
        ScreenText("Tap along with the click you hear: any letter key, Space, or a click "
                   "on this page.\n{0} steady taps measure how late the sound reaches you."),
        MIN_CALIBRATION_TAPS);
    how.text->color = {1, 1, 1, 0.8f};
    status_ = &HudLabel(panel, "Status", 64, TextAlign::MiddleCenter, {0.5f, 0.5f}, {0, 40}, {1400, 100}, true);
    result_ = &HudLabel(panel, "Result", 30, TextAlign::MiddleCenter, {0.5f, 0.5f}, {0, -70}, {1600, 100});
    result_->text->color = {1, 0.9f, 0.6f, 1};

    Engine::Button& again = Engine::Ui::MakeButton(panel, "AgainButton", ScreenText("Again"));
    again.node->rect.At({0, 0}).Pos({30, 25}).Size({240, 72});
    again.onClick.Subscribe([this] { Restart(); });
    Engine::Button& backButton = Engine::Ui::MakeButton(panel, "BackButton", ScreenText("Back"));
    backButton.node->rect.At({1, 0}).Pos({-30, 25}).Size({240, 72});
    // Closes first, so the click is released and the page hidden before the callback runs. The
    // callback may be empty.
    backButton.onClick.Subscribe([this] {
        Close();
        if (onBack_) onBack_();
    });
    page_->SetActive(false);
}

LatencyCalibrationPage::~LatencyCalibrationPage() {
    // A clickOff_ of zero or more means a click still waits for its release. The synthesizer is
    // borrowed and lives on, so the note must not be left held.
    if (synth_ != nullptr && clickOff_ >= 0) synth_->NoteOff(CLICK_CHANNEL, CLICK_KEY, 0);
}

// Reads the device and the settings record afresh on each call, so a newly stored offset counts at
// once. Without an output the device's share is zero.
float LatencyCalibrationPage::AssumedLatency() const {
    LatencyModel model;
    model.deviceOutputSeconds = output_ != nullptr ? static_cast<float>(output_->OutputLatencySeconds()) : 0;
    model.calibratedSeconds = config_.audioLatencyOffset;
    return model.TotalSeconds();
}

void LatencyCalibrationPage::Open() {
    page_->SetActive(true);
    Restart();
}

void LatencyCalibrationPage::Close() {
    running_ = false;
    if (synth_ != nullptr && clickOff_ >= 0) synth_->NoteOff(CLICK_CHANNEL, CLICK_KEY, 0);
    clickOff_ = -1;
    page_->SetActive(false);
}

bool LatencyCalibrationPage::IsOpen() const { return page_->Active(); }

// Leaves clickOff_ alone, so a click still sounding from the previous round gets its release from
// Update. The first new click comes 0.3 s later.
void LatencyCalibrationPage::Restart() {
    running_ = true;
    clicksSent_ = 0;
    heardClicks_.clear();
    offsets_.clear();
    nextClick_ = app_.EventClock() + 0.3;
    result_->text->text = "";
    ShowProgress();
}

void LatencyCalibrationPage::ShowProgress() {
    status_->text->text = Systemf::Format("{0} / {1}", offsets_.size(), MIN_CALIBRATION_TAPS);
}

void LatencyCalibrationPage::Update() {
    if (!IsOpen()) return;
    const double now = app_.EventClock();
    if (synth_ != nullptr) {
        // Runs before the running_ checks below, so the last click of a finished round is released
        // as well.
        if (clickOff_ >= 0 && now >= clickOff_) {
            synth_->NoteOff(CLICK_CHANNEL, CLICK_KEY, 0);
            clickOff_ = -1;
        }
        synth_->Panic();  // the play is not running, so its frames do not reclaim voices
    }
    // At most one click goes out per frame, and the schedule advances in whole periods. With
    // nextClick_ at 10.0 and a frame at 10.02, the next is due at 10.6, not 10.62; after a stall
    // until 11.3, one click is sent and the next is due at 11.8, so missed ones are not made up in
    // a burst.
    if (running_ && now >= nextClick_) {
        if (synth_ != nullptr) synth_->NoteOn(CLICK_CHANNEL, CLICK_KEY, 110);
        clickOff_ = now + 0.1;
        // Sent at this frame, heard one assumed latency later.
        heardClicks_.push_back(now + AssumedLatency());
        ++clicksSent_;
        // The next click keeps to the grid, whatever this frame's lateness.
        while (nextClick_ <= now) nextClick_ += CLICK_PERIOD;
    }
    if (!running_) return;
    // Taps of this frame, at their events' times.
    for (const Engine::Touch& touch : app_.input.Touches()) {
        if (touch.phase != Engine::TouchPhase::Began) continue;
        Tap(touch.time);
    }
    // The scan ends at code 127, which covers the letters; a tap key with a higher code would need
    // a wider loop as well as a change in IsTapKey.
    for (std::int32_t k = 0; k < 128; ++k) {
        const auto key = static_cast<KeyCode>(k);
        if (IsTapKey(key) && app_.input.GetKeyDown(key)) Tap(app_.input.KeyTime(key));
    }
}

void LatencyCalibrationPage::Tap(double time) {
    // With two lead-in clicks, taps count only once the third click has been sent. The lead-in
    // clicks stay in heardClicks_ and can still be the nearest.
    if (clicksSent_ <= LEAD_IN_CLICKS || heardClicks_.empty()) return;
    // Against the heard click nearest to the tap.
    double nearest = heardClicks_.front();
    // Distance is taken both ways because a tap may precede its click: with clicks heard at 10.1
    // and 10.7, a tap at 10.65 belongs to 10.7, 0.05 s early, rather than to 10.1. On a tie the
    // earlier click wins.
    for (double heard : heardClicks_)
        if (std::fabs(heard - time) < std::fabs(nearest - time)) nearest = heard;
    offsets_.push_back(ClickOffset(time, nearest, CLICK_PERIOD));
    ShowProgress();
    if (offsets_.size() >= MIN_CALIBRATION_TAPS) Measure();
}

void LatencyCalibrationPage::Measure() {
    measurement_ = MeasureTapOffsets(offsets_);
    const float ms = measurement_.medianOffset * 1000;
    if (!measurement_.Accepted()) {
        // Too scattered to trust: another round.
        result_->text->text = Systemf::Format(
            ScreenText("The taps were too scattered ({0:N0} ms apart): tap again, steadily"),
            measurement_.spread * 1000);
        // Only the taps are dropped. running_, the beat and the click count carry on, so the next
        // tap counts without another lead-in.
        offsets_.clear();
        ShowProgress();
        return;
    }
    running_ = false;
    // The old offset is the base for the new one, since the heard times the taps were compared
    // with already included it. The stored result is held between -0.5 and 1 s, so 1.2 would
    // become 1.
    const float before = config_.audioLatencyOffset;
    config_.audioLatencyOffset = std::clamp(LatencyAfterMeasurement(before, measurement_.medianOffset), -0.5f, 1.0f);
    // Must follow the store above, so that AssumedLatency gives the new total rather than the old
    // one.
    status_->text->text = Systemf::Format("{0:N0} ms", AssumedLatency() * 1000);
    result_->text->text = Systemf::Format(ScreenText("Your taps came {0:N0} ms {1} (spread {2:N0} ms). The sound "
                                                     "reaches you {3:N0} ms after it is played; saved."),
                                          std::fabs(ms), ScreenText(ms >= 0 ? "early" : "late"),
                                          measurement_.spread * 1000, AssumedLatency() * 1000);
    Systemf::Log::Info(
        Systemf::Format("Audio latency calibrated: {0:F3} s (was {1:F3} s)", config_.audioLatencyOffset, before));
}

}  // namespace Lumavell::Levels::Gameplay
