#include "gameplay/screens/GameplayPages.h"

#include <algorithm>

#include "engine/Button.h"
#include "engine/Markup.h"
#include "engine/Ui.h"
#include "gameplay/NothingToPlay.h"
#include "gameplay/screens/HudLabel.h"
#include "toolkit/Easing.h"

namespace Lumavell::Levels::Gameplay {

using Engine::Node;
using Engine::TextAlign;
using Engine::Vec2;
using Uif::EsType;

namespace {

Engine::Button& PageButton(Node& parent, std::string name, std::string label, Vec2 pos, std::function<void()> click) {
    Engine::Button& button = Engine::Ui::MakeButton(parent, std::move(name), std::move(label));
    button.node->rect.At({0.5f, 0.5f}).Pos(pos).Size({360, 80});
    button.node->Get("Text").text->fontSize = 32;
    button.onClick.Subscribe(std::move(click));
    return button;
}

}  // namespace

GameplayPages::GameplayPages(Node& root, Actions pageActions) : actions(std::move(pageActions)) {
    readyPage = &root.AddChild("ReadyPage");
    readyPage->rect.Fill();
    readyPage->AddGroup().alpha = 0;
    Node& readyDim = Engine::Ui::Panel(*readyPage, "Dim", {0, 0, 0, 0.45f});
    readyDim.rect.Fill();
    readyDim.image->raycastTarget = false;
    readyText = &HudLabel(*readyPage, "ReadyText", 120, TextAlign::MiddleCenter, {0.5f, 0.5f}, {0, 60}, {1400, 200},
                          true);
    readyText->text->text = READY_TEXT;
    readyTip = &HudLabel(*readyPage, "Tip", 30, TextAlign::MiddleCenter, {0.5f, 0.5f}, {0, -90}, {1600, 50});
    readyTip->text->color = {1, 1, 1, 0.7f};
    Engine::Button& config = Engine::Ui::MakeButton(*readyPage, "ConfigButton", "Settings");
    config.node->rect.At({1, 0}).Pos({-48, 48}).Size({260, 80});
    config.onClick.Subscribe([this] { actions.openConfig(); });
    Engine::Button& back = PageButton(*readyPage, "BackButton", "Back", {0, -200}, [this] {
        if (actions.back) actions.back();
    });
    backButton = back.node;
    backButton->SetActive(false);

    // What to play: the difficulty and the track, each a drop-down; opening
    // one holds the ready animation, a choice reloads the level with it.
    choices = &readyPage->AddChild("Choices");
    choices->rect.At({0, 0}).Pos({48, 48}).Size({1100, 120});
    choices->rect.pivot = {0, 0};
    Node& difficultyLabel = HudLabel(*choices, "DifficultyLabel", 24, TextAlign::MiddleLeft, {0, 1}, {0, -20}, {300, 36});
    difficultyLabel.rect.pivot = {0, 0.5f};
    difficultyLabel.text->text = "Difficulty";
    Node& trackLabel = HudLabel(*choices, "TrackLabel", 24, TextAlign::MiddleLeft, {0, 1}, {330, -20}, {700, 36});
    trackLabel.rect.pivot = {0, 0.5f};
    trackLabel.text->text = "Track you play";
    std::vector<std::string> presets;
    for (int p = 0; p <= static_cast<int>(Storage::Protos::Json::V1::GameplayConfigProto::DifficaultyPresetEnum::CUSTOM); ++p)
        presets.emplace_back(ToString(static_cast<Storage::Protos::Json::V1::GameplayConfigProto::DifficaultyPresetEnum>(p)));
    difficultyChoice = &Engine::Ui::MakeDropdown(*choices, "Difficulty", presets, 0);
    difficultyChoice->node->rect.At({0, 0}).Pos({0, 0}).Size({300, 64});
    difficultyChoice->node->rect.pivot = {0, 0};
    difficultyChoice->maxVisibleItems = 6;
    difficultyChoice->onValueChanged.Subscribe([this](int value) {
        if (actions.chooseDifficulty) actions.chooseDifficulty(value);
    });
    trackChoice = &Engine::Ui::MakeDropdown(*choices, "Track", {""}, 0);
    trackChoice->node->rect.At({0, 0}).Pos({330, 0}).Size({700, 64});
    trackChoice->node->rect.pivot = {0, 0};
    trackChoice->onValueChanged.Subscribe([this](int index) {
        if (actions.chooseTrack && index >= 0 && index < static_cast<int>(trackSequences.size()))
            actions.chooseTrack(trackSequences[static_cast<std::size_t>(index)]);
    });
    choices->SetActive(false);

    configPageNode = &root.AddChild("ConfigPage");
    configPageNode->rect.Fill();
    configPageNode->AddGroup().alpha = 0;
    configPageNode->SetActive(false);

    pausePage = &root.AddChild("PausePage");
    pausePage->rect.Fill();
    pausePage->AddGroup().alpha = 0;
    Node& pauseDim = Engine::Ui::Panel(*pausePage, "Dim", {0.02f, 0.02f, 0.06f, 0.78f});
    pauseDim.rect.Fill();
    Node& pauseTitle = HudLabel(*pausePage, "Title", 80, TextAlign::MiddleCenter, {0.5f, 0.5f}, {0, 230}, {800, 110},
                                true);
    pauseTitle.text->text = "Paused";
    PageButton(*pausePage, "ResumeButton", "Resume", {0, 70}, [this] { actions.resume(); });
    PageButton(*pausePage, "RestartButton", "Restart", {0, -40}, [this] { actions.restart(); });
    PageButton(*pausePage, "StopButton", "Stop", {0, -150}, [this] { actions.stop(); });
    // The settings are reachable during a play too: their Back restarts it with the edits.
    PageButton(*pausePage, "ConfigButton", "Settings", {0, -260}, [this] { actions.openConfig(); });
    pausePage->SetActive(false);
}

void GameplayPages::SetReadyTip(std::string text) { readyTip->text->text = std::move(text); }

void GameplayPages::SetChoices(int difficulty, const std::vector<std::string>& tracks,
                               const std::vector<int>& sequences, int chosenSequence) {
    choices->SetActive(true);
    difficultyChoice->SetValueWithoutNotify(difficulty);
    trackSequences = sequences;
    trackChoice->options = tracks.empty() ? std::vector<std::string>{"No track has notes"} : tracks;
    int chosen = 0;
    for (std::size_t i = 0; i < sequences.size(); ++i)
        if (sequences[i] == chosenSequence) chosen = static_cast<int>(i);
    trackChoice->SetValueWithoutNotify(chosen);
    trackChoice->RefreshShownValue();
}

void GameplayPages::ShowStartFailure() {
    readyText->text->text = "";
    readyPage->group->alpha = 1;
}

void GameplayPages::ShowNothingToPlay(const std::string& reason) {
    readyText->text->text = NOTHING_TO_PLAY_TITLE;
    readyTip->text->text = Engine::EscapeMarkup(reason);
    readyPage->group->alpha = 1;
    backButton->SetActive(true);
}

void GameplayPages::StartReadyAnimation() {
    readyRunning = true;
    readyTime = 0;
    readyPage->SetActive(true);
    readyPage->group->alpha = 0;
    // From the top, also when a pause during the countdown brings it back.
    readyTextSwapped = false;
    readyText->text->text = READY_TEXT;
    readyText->text->color.a = 1;
    readyText->rect.scale = {1, 1, 1};
    readyText->rect.rotation.z = -180;
}

bool GameplayPages::StepReady(float dt) {
    // A player choosing from a list is not ready yet.
    if (difficultyChoice->IsExpanded() || trackChoice->IsExpanded()) return false;
    readyTime += dt;
    const float t = readyTime;
    Engine::RectTransform& text = readyText->rect;
    if (t < 0.5f) {
        readyPage->group->alpha = t / 0.5f;
        text.rotation.z = -180;
        return false;
    }
    if (t < 1.5f) {
        readyPage->group->alpha = 1;
        const float turn = std::min((t - 0.5f) / 0.8f, 1.0f);
        text.rotation.z = -180 + 180 * Uif::Es::Calc(EsType::BackOut, turn);
        readyText->text->color.a = 1 - Uif::Es::Calc(EsType::QuadIn, std::min(t - 0.5f, 1.0f));
        return false;
    }
    if (!readyTextSwapped) {
        readyTextSwapped = true;
        readyText->text->text = GO_TEXT;
        readyText->text->color.a = 1;
        text.rotation.z = 0;
    }
    if (t < 2.5f) {
        const float u = t - 1.5f;
        const float s = 1 + Uif::Es::Calc(EsType::CubicIn, u);
        text.scale = {s, s, 1};
        readyPage->group->alpha = 1 - Uif::Es::Calc(EsType::QuadIn, u);
        return false;
    }
    return true;
}

void GameplayPages::HideReady() {
    readyRunning = false;
    readyPage->SetActive(false);
}

bool GameplayPages::ConfigOpen() const { return configPageNode->Active(); }

void GameplayPages::OpenConfig(Storage::Protos::Json::V1::GameplayConfigProto& config, std::function<void()> onBack,
                               std::function<void()> onUndo, std::function<void()> onCalibrate) {
    if (configPage == nullptr) {
        configPage = std::make_unique<GameplayConfigPageScheduler>(config);
        configPage->onCalibrate = std::move(onCalibrate);
        configPage->Build(*configPageNode, std::move(onBack), std::move(onUndo));
    }
    readyRunning = false;
    pausePage->SetActive(false);
    pausePageAlpha.running = false;
    configPageNode->SetActive(true);
    readyPageAlpha.Start(readyPage->group->alpha, 0, 0.5f);
    configPageAlpha.Start(0, 1, 0.5f);
    readyPage->group->interactable = false;
}

void GameplayPages::SetConfigShown(bool shown) {
    configPageNode->SetActive(shown);
    if (shown && configPage) configPage->RefreshInputs();
}

void GameplayPages::ShowPause() {
    pausePage->SetActive(true);
    pausePageAlpha.Start(0, 1, 0.2f);
}

void GameplayPages::FadeOutPause() { pausePageAlpha.Start(pausePage->group->alpha, 0, 0.2f); }

void GameplayPages::HidePause() { pausePage->SetActive(false); }

bool GameplayPages::Step(float dt) {
    if (readyPageAlpha.running) readyPage->group->alpha = readyPageAlpha.Step(dt);
    if (configPageAlpha.running) configPageNode->group->alpha = configPageAlpha.Step(dt);
    if (!pausePageAlpha.running) return false;
    pausePage->group->alpha = pausePageAlpha.Step(dt);
    return !pausePageAlpha.running;
}

}  // namespace Lumavell::Levels::Gameplay
