/*
 * Builds the ready, configuration and pause pages as nodes under one root, then shows, hides and
 * fades them by setting group alpha and active flags. Clicks and drop-down choices go out through
 * the Actions callbacks; nothing here changes the play itself. Two clocks move the pages:
 * StepReady drives the ready animation from its own elapsed time, while Step runs the three fades.
 * StartReadyAnimation must come before StepReady, and OpenConfig stops that animation because both
 * write the ready page's alpha.
 */
#include "gameplay/screens/GameplayPages.h"

#include <algorithm>

#include "engine/Button.h"
#include "engine/Markup.h"
#include "engine/Ui.h"
#include "gameplay/NothingToPlay.h"
#include "gameplay/screens/HudLabel.h"
#include "gameplay/screens/ScreenText.h"
#include "toolkit/Easing.h"

namespace Lumavell::Levels::Gameplay {

using Engine::Node;
using Engine::TextAlign;
using Engine::Vec2;
using Uif::EsType;

namespace {

Engine::Button& PageButton(Node& parent, std::string name, std::string label, Vec2 pos, std::function<void()> click) {
    Engine::Button& button = Engine::Ui::MakeButton(parent, std::move(name), ScreenText(label));
    button.node->rect.At({0.5f, 0.5f}).Pos(pos).Size({360, 80});
    button.node->Get("Text").text->fontSize = 32;
    button.onClick.Subscribe(std::move(click));
    return button;
}

}  // namespace

// The button and drop-down handlers capture `this`, so the object must stay at one address for as
// long as they can fire. The ready page starts active but transparent, which is why the failure
// and nothing-to-play paths only raise its alpha; the other two pages start inactive.
GameplayPages::GameplayPages(Node& root, Actions pageActions) : actions_(std::move(pageActions)) {
    readyPage_ = &root.AddChild("ReadyPage");
    readyPage_->rect.Fill();
    readyPage_->AddGroup().alpha = 0;
    Node& readyDim = Engine::Ui::Panel(*readyPage_, "Dim", {0, 0, 0, 0.45f});
    readyDim.rect.Fill();
    readyDim.image->raycastTarget = false;
    readyText_ = &HudLabel(*readyPage_, "ReadyText", 120, TextAlign::MiddleCenter, {0.5f, 0.5f}, {0, 60}, {1400, 200},
                           true);
    readyText_->text->text = ScreenText(READY_TEXT);
    readyTip_ = &HudLabel(*readyPage_, "Tip", 30, TextAlign::MiddleCenter, {0.5f, 0.5f}, {0, -90}, {1600, 50});
    readyTip_->text->color = {1, 1, 1, 0.7f};
    Engine::Button& config = Engine::Ui::MakeButton(*readyPage_, "ConfigButton", ScreenText("Settings"));
    config.node->rect.At({1, 0}).Pos({-48, 48}).Size({260, 80});
    // Called without a test, as are resume, restart and stop, so these four must be set; back and
    // the two choices may be empty.
    config.onClick.Subscribe([this] { actions_.openConfig(); });
    Engine::Button& back = PageButton(*readyPage_, "BackButton", "Back", {0, -200}, [this] {
        if (actions_.back) actions_.back();
    });
    backButton_ = back.node;
    backButton_->SetActive(false);

    // What to play: the difficulty and the track, each a drop-down; opening
    // one holds the ready animation, a choice reloads the level with it.
    choices_ = &readyPage_->AddChild("Choices");
    // Both columns fit this box: the labels are centred 20 below the top, covering heights 82 to
    // 118, above drop-downs covering 0 to 64. The columns span 0 to 300 and 330 to 1030 across.
    choices_->rect.At({0, 0}).Pos({48, 48}).Size({1100, 120});
    choices_->rect.pivot = {0, 0};
    Node& difficultyLabel = HudLabel(*choices_, "DifficultyLabel", 24, TextAlign::MiddleLeft, {0, 1}, {0, -20},
                                     {300, 36});
    difficultyLabel.rect.pivot = {0, 0.5f};
    difficultyLabel.text->text = ScreenText("Difficulty");
    Node& trackLabel = HudLabel(*choices_, "TrackLabel", 24, TextAlign::MiddleLeft, {0, 1}, {330, -20}, {700, 36});
    trackLabel.rect.pivot = {0, 0.5f};
    trackLabel.text->text = ScreenText("Track you play");
    std::vector<std::string> presets;
    // The list starts at 0 and follows the enum without gaps, so a drop-down index is the preset's
    // value and needs no mapping either way. Reordering or filtering the entries would break that.
    for (int p = 0;
         p <= static_cast<int>(Storage::Protos::Json::V1::GameplayConfigProto::DifficaultyPresetEnum::CUSTOM); ++p)
        presets.push_back(ScreenText(std::string(
            ToString(static_cast<Storage::Protos::Json::V1::GameplayConfigProto::DifficaultyPresetEnum>(p)))));
    difficultyChoice_ = &Engine::Ui::MakeDropdown(*choices_, "Difficulty", presets, 0);
    difficultyChoice_->node->rect.At({0, 0}).Pos({0, 0}).Size({300, 64});
    difficultyChoice_->node->rect.pivot = {0, 0};
    difficultyChoice_->maxVisibleItems = 6;
    difficultyChoice_->onValueChanged.Subscribe([this](int value) {
        if (actions_.chooseDifficulty) actions_.chooseDifficulty(value);
    });
    trackChoice_ = &Engine::Ui::MakeDropdown(*choices_, "Track", {""}, 0);
    trackChoice_->node->rect.At({0, 0}).Pos({330, 0}).Size({700, 64});
    trackChoice_->node->rect.pivot = {0, 0};
    trackChoice_->onValueChanged.Subscribe([this](int index) {
        // With no tracks the list still holds one message entry while trackSequences_ is empty, so
        // picking it fails the range test and calls nothing.
        if (actions_.chooseTrack && index >= 0 && index < static_cast<int>(trackSequences_.size()))
            actions_.chooseTrack(trackSequences_[static_cast<std::size_t>(index)]);
    });
    choices_->SetActive(false);

    configPageNode_ = &root.AddChild("ConfigPage");
    configPageNode_->rect.Fill();
    configPageNode_->AddGroup().alpha = 0;
    configPageNode_->SetActive(false);

    pausePage_ = &root.AddChild("PausePage");
    pausePage_->rect.Fill();
    pausePage_->AddGroup().alpha = 0;
    Node& pauseDim = Engine::Ui::Panel(*pausePage_, "Dim", {0.02f, 0.02f, 0.06f, 0.78f});
    pauseDim.rect.Fill();
    Node& pauseTitle = HudLabel(*pausePage_, "Title", 80, TextAlign::MiddleCenter, {0.5f, 0.5f}, {0, 230}, {800, 110},
                                true);
    pauseTitle.text->text = ScreenText("Paused");
    PageButton(*pausePage_, "ResumeButton", "Resume", {0, 70}, [this] { actions_.resume(); });
    PageButton(*pausePage_, "RestartButton", "Restart", {0, -40}, [this] { actions_.restart(); });
    PageButton(*pausePage_, "StopButton", "Stop", {0, -150}, [this] { actions_.stop(); });
    // The settings are reachable during a play too: their Back restarts it with the edits.
    PageButton(*pausePage_, "ConfigButton", "Settings", {0, -260}, [this] { actions_.openConfig(); });
    pausePage_->SetActive(false);
}

void GameplayPages::SetReadyTip(std::string text) { readyTip_->text->text = std::move(text); }

// `tracks` and `sequences` run in parallel. With sequences {2, 5, 7} and chosenSequence 5, entry 1
// is shown, and picking entry 2 later reports 7. A chosen sequence that is not listed falls back
// to entry 0. The values are set without notifying, since a notification would count as a player's
// choice and reload the level.
void GameplayPages::SetChoices(int difficulty, const std::vector<std::string>& tracks,
                               const std::vector<int>& sequences, int chosenSequence) {
    choices_->SetActive(true);
    difficultyChoice_->SetValueWithoutNotify(difficulty);
    trackSequences_ = sequences;
    trackChoice_->options = tracks.empty() ? std::vector<std::string>{ScreenText("No track has notes")} : tracks;
    int chosen = 0;
    for (std::size_t i = 0; i < sequences.size(); ++i)
        if (sequences[i] == chosenSequence) chosen = static_cast<int>(i);
    trackChoice_->SetValueWithoutNotify(chosen);
    trackChoice_->RefreshShownValue();
}

void GameplayPages::ShowStartFailure() {
    readyText_->text->text = "";
    readyPage_->group->alpha = 1;
}

void GameplayPages::ShowNothingToPlay(const std::string& reason) {
    readyText_->text->text = ScreenText(NOTHING_TO_PLAY_TITLE);
    // Escaped so that markup characters in the reason appear literally; SetReadyTip passes its
    // text on unescaped.
    readyTip_->text->text = Engine::EscapeMarkup(reason);
    readyPage_->group->alpha = 1;
    backButton_->SetActive(true);
}

void GameplayPages::StartReadyAnimation() {
    readyRunning_ = true;
    readyTime_ = 0;
    readyPage_->SetActive(true);
    readyPage_->group->alpha = 0;
    // From the top, also when a pause during the countdown brings it back.
    readyTextSwapped_ = false;
    readyText_->text->text = ScreenText(READY_TEXT);
    readyText_->text->color.a = 1;
    readyText_->rect.scale = {1, 1, 1};
    readyText_->rect.rotation.z = -180;
}

// Fades the page in until 0.5 s, turns and fades the first text until 1.5 s, then grows and fades
// the second until 2.5 s. From then on it returns true on each call until the animation is
// restarted, and it leaves readyRunning_ set, so the caller ends it with HideReady.
bool GameplayPages::StepReady(float dt) {
    // A player choosing from a list is not ready yet.
    if (difficultyChoice_->IsExpanded() || trackChoice_->IsExpanded()) return false;
    readyTime_ += dt;
    const float t = readyTime_;
    Engine::RectTransform& text = readyText_->rect;
    if (t < 0.5f) {
        readyPage_->group->alpha = t / 0.5f;
        text.rotation.z = -180;
        return false;
    }
    if (t < 1.5f) {
        readyPage_->group->alpha = 1;
        // The turn takes 0.8 s and the fade a full second, so the text stands upright for the last
        // 0.2 s. At t = 0.9 the turn is half way through its easing.
        const float turn = std::min((t - 0.5f) / 0.8f, 1.0f);
        text.rotation.z = -180 + 180 * Uif::Es::Calc(EsType::BackOut, turn);
        readyText_->text->color.a = 1 - Uif::Es::Calc(EsType::QuadIn, std::min(t - 0.5f, 1.0f));
        return false;
    }
    // A flag rather than a time window makes the swap happen once even if a long frame jumps past
    // the whole turning phase.
    if (!readyTextSwapped_) {
        readyTextSwapped_ = true;
        readyText_->text->text = GO_TEXT;
        readyText_->text->color.a = 1;
        text.rotation.z = 0;
    }
    if (t < 2.5f) {
        const float u = t - 1.5f;
        // The scale goes from 1 to 2 over the second: at u = 0.5 it is 1.125 and the page alpha is
        // 0.75.
        const float s = 1 + Uif::Es::Calc(EsType::CubicIn, u);
        text.scale = {s, s, 1};
        readyPage_->group->alpha = 1 - Uif::Es::Calc(EsType::QuadIn, u);
        return false;
    }
    return true;
}

void GameplayPages::HideReady() {
    readyRunning_ = false;
    readyPage_->SetActive(false);
}

bool GameplayPages::ConfigOpen() const { return configPageNode_->Active(); }

// The record and the callbacks are used on the first call only; later calls reuse the built page
// and ignore what they are given.
void GameplayPages::OpenConfig(Storage::Protos::Json::V1::GameplayConfigProto& config, std::function<void()> onBack,
                               std::function<void()> onUndo, std::function<void()> onCalibrate) {
    if (configPage_ == nullptr) {
        configPage_ = std::make_unique<GameplayConfigPageScheduler>(config);
        configPage_->onCalibrate = std::move(onCalibrate);
        configPage_->Build(*configPageNode_, std::move(onBack), std::move(onUndo));
    }
    readyRunning_ = false;
    pausePage_->SetActive(false);
    // Without this, Step would go on fading the hidden pause page and report its end to the
    // caller.
    pausePageAlpha_.running = false;
    configPageNode_->SetActive(true);
    // Starts from the current alpha, so opening the settings in the middle of the animation causes
    // no jump.
    readyPageAlpha_.Start(readyPage_->group->alpha, 0, 0.5f);
    configPageAlpha_.Start(0, 1, 0.5f);
    readyPage_->group->interactable = false;
}

void GameplayPages::SetConfigShown(bool shown) {
    configPageNode_->SetActive(shown);
    if (shown && configPage_) configPage_->RefreshInputs();
}

void GameplayPages::ShowPause() {
    pausePage_->SetActive(true);
    pausePageAlpha_.Start(0, 1, 0.2f);
}

// Also starts from the current alpha, in case the fade-in is unfinished. The page stays active
// until HidePause.
void GameplayPages::FadeOutPause() { pausePageAlpha_.Start(pausePage_->group->alpha, 0, 0.2f); }

void GameplayPages::HidePause() { pausePage_->SetActive(false); }

// The pause fade comes last because it alone decides the result. True is returned once per
// finished fade, whether in or out, so the caller must know which one it started.
bool GameplayPages::Step(float dt) {
    if (readyPageAlpha_.running) readyPage_->group->alpha = readyPageAlpha_.Step(dt);
    if (configPageAlpha_.running) configPageNode_->group->alpha = configPageAlpha_.Step(dt);
    if (!pausePageAlpha_.running) return false;
    pausePage_->group->alpha = pausePageAlpha_.Step(dt);
    return !pausePageAlpha_.running;
}

}  // namespace Lumavell::Levels::Gameplay
