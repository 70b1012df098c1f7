#pragma once
// The gameplay level: builds the synthesizer and the play for the chosen
// piece, shows the ready page and its animation, then every frame advances
// the play, routes touches and keys (or the autoplay player) to the manager
// and draws blocks, flashes, sparks, the progress bar and the numbers. The
// audio callback only renders the synthesizer. Pause, resume, restart and
// stop follow the play's state; from the ready page the configuration page
// edits the settings, and the level restarts with them.
//
// State: ready (animation or configuration page) -> playing <-> paused ->
// ended, or left by restart or stop.

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/KeyCode.h"
#include "engine/Node.h"
#include "gameplay/Autoplay.h"
#include "gameplay/screens/BlockSkin.h"
#include "gameplay/screens/BlockSkinLayer.h"
#include "gameplay/screens/FlashController.h"
#include "gameplay/screens/FrameTween.h"
#include "gameplay/screens/GameplayConfigPageScheduler.h"
#include "gameplay/screens/GameplayContext.h"
#include "gameplay/GameplaySession.h"
#include "gameplay/GameplaySettings.h"
#include "gameplay/GameplayView.h"
#include "gameplay/screens/ParticleBurstEmitter.h"
#include "gameplay/screens/ProgressBarPageScheduler.h"
#include "synth/MidiSynthConfig.h"
#include "synth/Sf2Synth.h"

namespace Lumavell::Levels::Gameplay {

class GameplayLevelScheduler final : public Engine::Behaviour, public IGameplayView {
public:
    static constexpr float END_DELAY_BEATS = 2;
    // The canvas the play is laid out on (its height; the width follows the screen).
    static constexpr float CANVAS_HEIGHT = 1080;
    inline static const std::string READY_TEXT = "Ready?";
    inline static const std::string GO_TEXT = "\xE2\x99\xA9\xE3\x83\xBD(\xE3\x83\xBB\xCF\x89\xE3\x83\xBB\xE3\x83\xBD*)\xE2\x99\xAC";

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
    void OnPauseButtonClicked();
    void OnResumeButtonClicked();
    void OnRestartButtonClicked();
    void OnStopButtonClicked();

    // IGameplayView.
    bool HasSkin(std::string_view skinName) const override { return skin.Has(skinName); }
    void OnLaneFlash(int lane, float x, float y, BlockType type, Color color, float alpha) override;
    void OnJudgment(Judgment judgment, bool touched, float x, float y) override;
    void OnScoreChanged(int score, int addition) override;
    void OnComboChanged(int combo) override;
    void OnComboCleared() override;
    void OnAccuracyChanged(float accuracy) override;
    void OnHint(std::string_view text) override;

    // State, for the screens and tests.
    bool HasStarted() const { return hasStarted; }
    bool IsPaused() const { return isPaused; }
    bool HasEnded() const { return hasEnded; }
    bool IsLeaving() const { return leaving; }
    // Null when the level start failed.
    GameplaySession* Session() const { return session.get(); }
    Dozud::V3::Sf2Synth* Synth() const { return sf2Synth.get(); }
    const BlockSkinImages& Skin() const { return skin; }
    const AppliedGameplaySettings& Applied() const { return applied; }
    const std::vector<const Sequence*>& GameSequences() const { return gameSequences; }
    const std::vector<const Sequence*>& BackgroundSequences() const { return backgroundSequences; }
    float PlaybackSpeed() const { return playbackSpeed; }
    const std::vector<std::string>& Hints() const { return hints; }

    static GameplayLevelScheduler* Current() { return current; }

private:
    struct TextFlash {
        Engine::Node* node = nullptr;
        FrameTween scale, alpha, moveX;
    };

    void BuildScene();
    void LoadPlay();
    void LoadGameplayConfig(GameplaySession& play);
    void LoadSparks(const Storage::Protos::Json::V1::GameplayConfigProto& config);
    void BuildPlayfield();
    void StartGame();
    void StepReady(float dt);
    void StepPlay(float dt);
    void RouteTouches();
    void RouteKeys();
    void StepEffects(float dt);
    void EndGame();
    void ReportScores(bool withdrew);
    void Leave(int level);
    void ShowHint(std::string_view text);

    static GameplayLevelScheduler* current;

    Engine::Application& app;
    GameplayContext ctx;
    std::mt19937 random{std::random_device{}()};

    // Play state.
    bool hasStarted = false, isPaused = false, hasEnded = false;
    bool leaving = false;
    bool settingsFailed = false;
    float playbackSpeed = 1;
    double startTime = 0;
    int sampleRate = 44100;

    // The piece and its sound.
    std::shared_ptr<const Dozud::V3::Sf2File> sf2File;
    std::unique_ptr<Dozud::V3::Sf2Synth> sf2Synth;
    std::shared_ptr<const Dozud::V3::MidiFile> midiFile;
    std::shared_ptr<const Dozud::V3::NoteSequenceCollection> sequenceCollection;
    std::string midiFileSha256Hash;
    Storage::Protos::Json::V1::MidiSynthConfigProto synthConfig;
    std::vector<const Sequence*> gameSequences;
    std::vector<const Sequence*> backgroundSequences;
    std::unique_ptr<GameplaySession> session;
    std::unique_ptr<AutoplayPlayer> autoplay;
    AppliedGameplaySettings applied;
    std::vector<Engine::KeyCode> laneKeys;        // by lane
    std::vector<std::int32_t> fingersDown;        // scratch for resume
    std::vector<std::int32_t> uiFingers;          // fingers that pressed a control
    std::vector<std::string> hints;

    // Drawing.
    BlockSkinImages skin;
    std::unique_ptr<BlockSkinLayer> blockLayer;
    std::vector<std::unique_ptr<FlashController>> flashes;
    std::array<std::unique_ptr<ParticleBurstEmitter>, 4> emitters;  // Perfect, Great, Good, Bad
    std::unique_ptr<ProgressBarPageScheduler> progressBar;
    std::unique_ptr<GameplayConfigPageScheduler> configPage;

    // Nodes.
    Engine::Node* background = nullptr;
    Engine::Node* gameplayPage = nullptr;
    Engine::Node* lanesLayer = nullptr;
    Engine::Node* flashLayer = nullptr;
    Engine::Node* judgeLine = nullptr;
    Engine::Node* playfield = nullptr;
    Engine::Node* keyHintLayer = nullptr;
    Engine::Node* sparkLayer = nullptr;
    Engine::Node* hud = nullptr;
    Engine::Node* infoText = nullptr;
    Engine::Node* autoBadge = nullptr;
    Engine::Node* comboGroup = nullptr;
    Engine::Node* pauseButton = nullptr;
    Engine::Node* readyPage = nullptr;
    Engine::Node* readyText = nullptr;
    Engine::Node* readyTip = nullptr;
    Engine::Node* configButton = nullptr;
    Engine::Node* configPageNode = nullptr;
    Engine::Node* pausePage = nullptr;
    Engine::Node* hintNode = nullptr;

    TextFlash scoreFlash, additionFlash, comboFlash, judgmentFlash, accuracyFlash;
    FrameTween comboGroupAlpha;
    FrameTween backgroundScale, backgroundRotation;

    // Page animations.
    bool readyRunning = false;
    float readyTime = 0;
    bool readyTextSwapped = false;
    FrameTween readyPageAlpha, configPageAlpha, pausePageAlpha;
    bool resuming = false;
    float endFade = -1;  // seconds left of the fade after the end, -1 before it
    float hintTime = 0;
    int backSubscription = 0;
};

}  // namespace Lumavell::Levels::Gameplay
