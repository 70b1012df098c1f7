#pragma once
// What the play shows over the playfield: score and its last addition,
// accuracy, the piece's information, the combo, the latest judgment, the
// autoplay badge, hints about the settings, the progress bar and the pause
// button. Each change starts a short pulse that Step advances; writing the
// numbers allocates nothing once the texts have room.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Node.h"
#include "gameplay/Judgment.h"
#include "gameplay/screens/FrameTween.h"
#include "gameplay/screens/ProgressBarPageScheduler.h"

namespace Lumavell::Levels::Gameplay {

class GameplayHud {
public:
    // Narrower canvases (a portrait window: 1080 units high) are laid out narrow.
    static constexpr float NARROW_CANVAS_WIDTH = 1100;
    // Builds the HUD as the node "Hud" under `page`; `onPause` runs when the
    // pause button is clicked.
    GameplayHud(Engine::Node& page, float canvasWidth, bool autoplay, std::function<void()> onPause);

    // The information text as given (markup already escaped where needed).
    void SetInfo(std::string text);
    void ShowHint(std::string_view text);
    void ShowJudgment(Judgment judgment);
    void ShowScore(int score, int addition);
    // Shown from a combo of 6 on.
    void ShowCombo(int combo);
    void ClearCombo();
    void ShowAccuracy(float accuracy);
    void SetProgress(float progress);
    void SetPauseEnabled(bool enabled);
    void Step(float dt);
    // Places the HUD for a canvas this wide: landscape keeps the top row in
    // one line; a narrow (portrait) canvas stacks the AUTO badge and the hint
    // below the piece's information, so nothing overlaps.
    void Layout(float canvasWidth);

private:
    struct TextFlash {
        Engine::Node* node = nullptr;
        FrameTween scale, alpha, moveX;
    };

    Engine::Node* hud_ = nullptr;
    Engine::Node* infoText_ = nullptr;
    Engine::Node* autoBadge_ = nullptr;
    Engine::Node* comboGroup_ = nullptr;
    Engine::Node* pauseButton_ = nullptr;
    Engine::Node* hintNode_ = nullptr;
    std::unique_ptr<ProgressBarPageScheduler> progressBar_;
    TextFlash scoreFlash_, additionFlash_, comboFlash_, judgmentFlash_, accuracyFlash_;
    FrameTween comboGroupAlpha_;
    float hintTime_ = 0;
    float laidOutWidth_ = -1;
};

}  // namespace Lumavell::Levels::Gameplay
