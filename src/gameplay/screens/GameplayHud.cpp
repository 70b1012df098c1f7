/*
 * Draws the numbers and messages shown over a running play. The constructor creates the labels,
 * badge, bar and pause button under one node, and Layout then sizes them to the canvas width. The
 * Show methods write a text and start tweens but move nothing themselves: Step, called once a
 * frame, copies the running tweens into scales, alphas and positions. A tween that has stopped
 * leaves its last value in the node, so the end value given to Start is the resting look.
 */
#include "gameplay/screens/GameplayHud.h"

#include <algorithm>

#include "engine/Button.h"
#include "engine/Markup.h"
#include "engine/Ui.h"
#include "gameplay/screens/HudLabel.h"
#include "gameplay/screens/HudText.h"
#include "toolkit/Easing.h"
#include "toolkit/HintText.h"

namespace Lumavell::Levels::Gameplay {

using EColor = Engine::Color;
using Engine::Node;
using Engine::TextAlign;
using Uif::EsType;

namespace {

constexpr EColor PERFECT_COLOR{1.0f, 0.84f, 0.25f, 1};
constexpr EColor GREAT_COLOR{0.36f, 0.86f, 1.0f, 1};
constexpr EColor GOOD_COLOR{0.45f, 1.0f, 0.5f, 1};
constexpr EColor BAD_COLOR{1.0f, 0.45f, 0.35f, 1};
constexpr EColor MISS_COLOR{0.6f, 0.6f, 0.66f, 1};

EColor JudgmentColor(Judgment judgment) {
    switch (judgment) {
        case Judgment::Perfect: return PERFECT_COLOR;
        case Judgment::Great: return GREAT_COLOR;
        case Judgment::Good: return GOOD_COLOR;
        case Judgment::Bad: return BAD_COLOR;
        case Judgment::Miss: return MISS_COLOR;
    }
    // Reached only by a value outside the enumerators, which is then coloured as a miss.
    return MISS_COLOR;
}

}  // namespace

// The order matters: Layout dereferences the labels, the badge and the progress bar, so it runs
// after they exist. It also overwrites several of the positions and sizes given here, so a lasting
// change to those belongs in Layout.
GameplayHud::GameplayHud(Node& page, float canvasWidth, bool autoplay, std::function<void()> onPause) {
    hud_ = &page.AddChild("Hud");
    hud_->rect.Fill();
    scoreFlash_.node = &HudLabel(*hud_, "Score", 72, TextAlign::UpperRight, {1, 1}, {-48, -36}, {700, 90}, true);
    scoreFlash_.node->text->text = "0";
    additionFlash_.node = &HudLabel(*hud_, "ScoreAddition", 32, TextAlign::UpperRight, {1, 1}, {-128, -124}, {300, 44});
    additionFlash_.node->text->color = {1, 0.9f, 0.55f, 0};
    accuracyFlash_.node = &HudLabel(*hud_, "Accuracy", 32, TextAlign::UpperRight, {1, 1}, {-48, -168}, {400, 44});
    infoText_ = &HudLabel(*hud_, "Info", 26, TextAlign::UpperLeft, {0, 1}, {130, -36}, {1000, 130});
    infoText_->text->color = {1, 1, 1, 0.8f};

    comboGroup_ = &hud_->AddChild("Combo");
    comboGroup_->rect.At({0.5f, 0.5f}).Pos({0, 170}).Size({600, 190});
    // The number and its label fade together through this group. It starts at 0, so no combo shows
    // until ShowCombo raises it.
    comboGroup_->AddGroup().alpha = 0;
    comboFlash_.node = &HudLabel(*comboGroup_, "Number", 120, TextAlign::MiddleCenter, {0.5f, 1}, {0, 0}, {600, 140},
                                 true);
    Node& comboLabel = HudLabel(*comboGroup_, "Label", 30, TextAlign::MiddleCenter, {0.5f, 0}, {0, 0}, {600, 44});
    comboLabel.text->text = "COMBO";
    comboLabel.text->color = {1, 1, 1, 0.75f};
    judgmentFlash_.node = &HudLabel(*hud_, "Judgment", 60, TextAlign::MiddleCenter, {0.5f, 0.5f}, {0, 20}, {700, 80},
                                    true);

    autoBadge_ = &Engine::Ui::Panel(*hud_, "Auto", {0.1f, 0.1f, 0.16f, 0.8f});
    autoBadge_->rect.At({0.5f, 1}).Pos({0, -36}).Size({200, 56});
    // The badge is decoration, so it must not catch presses meant for what lies under it.
    autoBadge_->image->raycastTarget = false;
    Node& autoText = Engine::Ui::Label(*autoBadge_, "Text", "AUTO", 34);
    autoText.rect.Fill();
    autoText.text->bold = true;
    autoText.text->color = Engine::Ui::DefaultStyle().accent;
    autoBadge_->SetActive(autoplay);

    hintNode_ = &HudLabel(*hud_, "Hint", 26, TextAlign::MiddleCenter, {0.5f, 1}, {0, -112}, {1500, 48});
    hintNode_->text->color = {1, 0.8f, 0.45f, 0};

    progressBar_ = std::make_unique<ProgressBarPageScheduler>(*hud_, canvasWidth);

    Engine::Button& pause = Engine::Ui::MakeButton(*hud_, "PauseButton", "\xEF\x81\x8C");  // the pause icon
    pauseButton_ = pause.node;
    pauseButton_->rect.At({0, 1}).Pos({36, -36}).Size({72, 72});
    pause.onClick.Subscribe(std::move(onPause));

    Layout(canvasWidth);

    // Warm the strings the frames write into, so hits do not allocate.
    for (TextFlash* flash : {&scoreFlash_, &additionFlash_, &comboFlash_, &judgmentFlash_, &accuracyFlash_}) {
        flash->node->text->text.reserve(48);
    }
}

// Update calls this every frame, so an unchanged width returns at once; laidOutWidth_ starts at -1
// to let the first call through.
void GameplayHud::Layout(float canvasWidth) {
    if (canvasWidth == laidOutWidth_) return;
    laidOutWidth_ = canvasWidth;
    progressBar_->SetCanvasWidth(canvasWidth);
    const float half = canvasWidth / 2;
    if (canvasWidth >= NARROW_CANVAS_WIDTH) {
        // One top row: pause and information left, AUTO in the middle, score right.
        infoText_->rect.anchoredPosition = {130, -36};
        // The badge is 200 wide and centred, so ending each side 110 from the middle leaves a gap
        // of 10. On a canvas of 1920, half is 960: the information gets 960 - 240 = 720 and the
        // score min(700, 802) = 700. At 1100 they get 310 and 392.
        infoText_->rect.sizeDelta = {std::max(half - 110 - 130, 200.0f), 130};
        scoreFlash_.node->rect.sizeDelta = {std::min(700.0f, half - 110 - 48), 90};
        accuracyFlash_.node->rect.sizeDelta = {std::min(400.0f, half - 110 - 48), 44};
        autoBadge_->rect.anchoredPosition = {0, -36};
        hintNode_->rect.anchoredPosition = {0, -200};
        hintNode_->rect.sizeDelta = {std::min(800.0f, canvasWidth - 40), 48};
        comboGroup_->rect.anchoredPosition = {0, 170};
        judgmentFlash_.node->rect.anchoredPosition = {0, 20};
    } else {
        // Portrait: the information under the pause button, each half its own
        // column, AUTO and the hint below them.
        infoText_->rect.anchoredPosition = {36, -124};
        // Both columns stop 8 short of the middle. On a canvas of 600 the information is 256 wide
        // and ends at 292, while the score is 244 wide and begins at 308.
        infoText_->rect.sizeDelta = {half - 36 - 8, 100};
        scoreFlash_.node->rect.sizeDelta = {half - 48 - 8, 90};
        accuracyFlash_.node->rect.sizeDelta = {half - 48 - 8, 44};
        autoBadge_->rect.anchoredPosition = {0, -256};
        hintNode_->rect.anchoredPosition = {0, -320};
        hintNode_->rect.sizeDelta = {canvasWidth - 40, 48};
        comboGroup_->rect.anchoredPosition = {0, 60};
        judgmentFlash_.node->rect.anchoredPosition = {0, -80};
    }
    judgmentFlash_.node->rect.sizeDelta = {std::min(700.0f, canvasWidth - 20), 80};
    comboGroup_->rect.sizeDelta = {std::min(600.0f, canvasWidth - 20), 190};
}

void GameplayHud::SetInfo(std::string text) { infoText_->text->text = std::move(text); }

void GameplayHud::ShowHint(std::string_view text) {
    // The text is plain, so it is escaped before it reaches a label that reads markup. A newer
    // hint replaces the one on screen and restarts its time.
    hintNode_->text->text = Engine::EscapeMarkup(Systemf::BoundHintText(text));
    hintTime_ = 4.5f;
    hintNode_->text->color.a = 1;
}

void GameplayHud::ShowJudgment(Judgment judgment) {
    const EColor color = JudgmentColor(judgment);
    Engine::Text& text = *judgmentFlash_.node->text;
    text.text.assign(GetJudgmentText(judgment));
    text.color = color;
    judgmentFlash_.scale.Start(1.1f, 1, 0.2f);
    // The judgment settles at half opacity and stays until the next one, whose colour assignment
    // above makes it opaque again.
    judgmentFlash_.alpha.Start(1, 0.5f, 0.2f);
    progressBar_->SetStrock(color);
}

void GameplayHud::ShowScore(int score, int addition) {
    WriteGrouped(scoreFlash_.node->text->text, score);
    WriteGrouped(additionFlash_.node->text->text, addition, "+");
    scoreFlash_.scale.Start(1.3f, 1, 0.2f);
    additionFlash_.alpha.Start(1, 0, 0.2f);
    additionFlash_.scale.Start(1.2f, 1, 0.2f);
    // Added to the resting x of -128 in Step, this slides the addition from -48, the score's right
    // margin, to its own place.
    additionFlash_.moveX.Start(80, 0, 0.2f, EsType::CubicIn);
}

void GameplayHud::ShowCombo(int combo) {
    // A small combo leaves the group as it is, so a fade begun by ClearCombo runs on undisturbed.
    if (combo < 6) return;
    WriteGrouped(comboFlash_.node->text->text, combo);
    comboFlash_.scale.Start(1.2f, 1, 0.2f);
    comboGroupAlpha_.Start(1, 0.5f, 0.2f);
}

// Fading from the present alpha avoids a jump when a pulse is still running, and keeps a hidden
// combo hidden.
void GameplayHud::ClearCombo() { comboGroupAlpha_.Start(comboGroup_->group->alpha, 0, 0.2f); }

void GameplayHud::ShowAccuracy(float accuracy) {
    WritePercent(accuracyFlash_.node->text->text, accuracy);
    accuracyFlash_.scale.Start(1.1f, 1, 0.2f);
}

void GameplayHud::SetProgress(float progress) { progressBar_->SetProgress(progress); }

void GameplayHud::SetPauseEnabled(bool enabled) { pauseButton_->widget->interactable = enabled; }

void GameplayHud::Step(float dt) {
    progressBar_->Update(dt);
    auto scaleOf = [dt](TextFlash& flash) {
        // An idle tween must not be stepped into the node; its last scale simply stays.
        if (!flash.scale.running) return;
        const float s = flash.scale.Step(dt);
        flash.node->rect.scale = {s, s, 1};
    };
    for (TextFlash* flash : {&scoreFlash_, &additionFlash_, &comboFlash_, &judgmentFlash_, &accuracyFlash_})
        scaleOf(*flash);
    if (judgmentFlash_.alpha.running) judgmentFlash_.node->text->color.a = judgmentFlash_.alpha.Step(dt);
    if (additionFlash_.alpha.running) additionFlash_.node->text->color.a = additionFlash_.alpha.Step(dt);
    if (additionFlash_.moveX.running)
        additionFlash_.node->rect.anchoredPosition.x = -128 + additionFlash_.moveX.Step(dt);
    if (comboGroupAlpha_.running) comboGroup_->group->alpha = comboGroupAlpha_.Step(dt);
    if (hintTime_ > 0) {
        hintTime_ -= dt;
        // Opaque while more than half a second is left, then a linear fade: of the 4.5 s the first
        // 4 are at full alpha, and with 0.25 s left it is 0.5. The clamp also covers the frame
        // that takes the time below zero.
        hintNode_->text->color.a = std::clamp(hintTime_ / 0.5f, 0.0f, 1.0f);
    }
}

}  // namespace Lumavell::Levels::Gameplay
