#pragma once
// The gameplay level: loads the play for the chosen piece, shows the ready
// page and its animation, then every frame advances the play, routes touches
// and keys (or the autoplay player) to the manager and draws. The audio
// callback only renders the synthesizer. Pause, resume, restart and stop
// follow the play's state; from the ready page the configuration page edits
// the settings, and the level restarts with them.
//
// The level orchestrates: the loader builds the play, the playfield, HUD and
// pages draw it, the input router feeds the manager, and PlayState says what
// each control may do.

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "gameplay/GameplaySession.h"
#include "gameplay/GameplaySettings.h"
#include "gameplay/GameplayView.h"
#include "gameplay/screens/BlockSkin.h"
#include "gameplay/screens/GameplayContext.h"
#include "gameplay/screens/GameplayHud.h"
#include "gameplay/screens/GameplayPages.h"
#include "gameplay/screens/LatencyCalibrationPage.h"
#include "gameplay/screens/PlayInputRouter.h"
#include "gameplay/screens/PlayLoader.h"
#include "gameplay/screens/PlayState.h"
#include "gameplay/screens/Playfield.h"
#include "synth/Sf2Synth.h"

namespace Lumavell::Levels::Gameplay {

class GameplayLevelScheduler final : public Engine::Behaviour, public IGameplayView {
public:
    static constexpr float END_DELAY_BEATS = 2;
    // The canvas the play is laid out on (its height; the width follows the screen).
    static constexpr float CANVAS_HEIGHT = 1080;
    // A first block later than this after the start is announced on the ready page.
    static constexpr float FIRST_BLOCK_NOTICE_SECONDS = 5;

    // Builds the level's nodes under app.scene.root; the play is prepared in Start.
    GameplayLevelScheduler(Engine::Application& app, GameplayContext context);
    ~GameplayLevelScheduler() override;
    GameplayLevelScheduler(const GameplayLevelScheduler&) = delete;
    GameplayLevelScheduler& operator=(const GameplayLevelScheduler&) = delete;

    // Registers the level's builder under context.gameplayLevel; `makeContext`
    // is asked for a fresh context every time the level loads.
    static void Register(Engine::Application& app, std::function<GameplayContext()> makeContext);

    void Start() override;
    void Update(float dt) override;
    void OnFocus(bool focused) override;
    void OnPause(bool paused) override;

    // Bound to the controls.
    void OnConfigButtonClicked();
    void OnConfigPageBackButtonClicked();
    void OnConfigPageUndoButtonClicked();
    // From the settings page: the latency calibration page.
    void OnCalibrateButtonClicked();
    void OnPauseButtonClicked();
    void OnResumeButtonClicked();
    void OnRestartButtonClicked();
    void OnStopButtonClicked();
    // Back from the ready page of a piece with nothing to play.
    void OnNothingToPlayBack();
    // The ready page's choices; each reloads the level with it.
    void OnDifficultyChosen(int preset);
    void OnTrackChosen(int sequenceIndex);
    // Seconds from the start of the play until the first block reaches the line.
    float FirstBlockSeconds() const;

    // IGameplayView.
    bool HasSkin(std::string_view skinName) const override { return play_.skin.Has(skinName); }
    void OnLaneFlash(int lane, float x, float y, BlockType type, Color color, float alpha) override;
    void OnJudgment(Judgment judgment, bool touched, float x, float y) override;
    void OnScoreChanged(int score, int addition) override;
    void OnComboChanged(int combo) override;
    void OnComboCleared() override;
    void OnAccuracyChanged(float accuracy) override;
    void OnHint(std::string_view text) override;

    // State, for the screens and tests.
    bool HasStarted() const { return state_.HasStarted(); }
    bool IsPaused() const { return state_.IsPaused(); }
    bool HasEnded() const { return state_.HasEnded(); }
    bool IsLeaving() const { return state_.IsLeaving(); }
    // Null when the level start failed.
    GameplaySession* Session() const { return play_.session.get(); }
    Dozud::V3::Sf2Synth* Synth() const { return play_.synth.get(); }
    const BlockSkinImages& Skin() const { return play_.skin; }
    const AppliedGameplaySettings& Applied() const { return play_.applied; }
    const std::vector<const Sequence*>& GameSequences() const { return play_.gameSequences; }
    // The piece's sequences; null when the level start failed before reading it.
    const Dozud::V3::NoteSequenceCollection* Collection() const { return play_.sequenceCollection.get(); }
    const std::vector<const Sequence*>& BackgroundSequences() const { return play_.backgroundSequences; }
    float PlaybackSpeed() const { return play_.playbackSpeed; }
    const std::vector<std::string>& Hints() const { return hints_; }
    // Why the piece has nothing to play; empty when it has something.
    const std::string& NothingToPlay() const { return play_.nothingToPlay; }

    // The calibration page, once opened.
    LatencyCalibrationPage* Calibration() const { return calibration_.get(); }

    static GameplayLevelScheduler* Current() { return current; }

private:
    void StartPlay();
    void ShowChoices();
    void StepPlay(float dt);
    void FinishResume();
    // Focus lost or the application sent away: the play, or its countdown, waits.
    void PauseForAbsence();
    void Pause();
    void ReportScores(bool withdrew);
    void Leave(int level);

    static GameplayLevelScheduler* current;

    Engine::Application& app_;
    GameplayContext ctx_;
    std::mt19937 random_{std::random_device{}()};
    PlayState state_;
    LoadedPlay play_;
    std::vector<std::string> hints_;
    double startTime_ = 0;
    float endFade_ = -1;  // seconds left of the fade after the end, -1 before it
    int backSubscription_ = 0;

    // The drawing borrows the play's skin: declared after the play, it goes first.
    std::unique_ptr<Playfield> playfield_;
    std::unique_ptr<GameplayHud> hud_;
    std::unique_ptr<GameplayPages> pages_;
    PlayInputRouter input_;
    // Built when first opened; it borrows the play's synthesizer, so it goes first.
    std::unique_ptr<LatencyCalibrationPage> calibration_;
};

}  // namespace Lumavell::Levels::Gameplay
