#include "gameplay/screens/GameplayLevelScheduler.h"

#include <algorithm>
#include <stdexcept>

#include "engine/Markup.h"
#include "engine/Scene.h"
#include "gameplay/NothingToPlay.h"
#include "toolkit/Format.h"
#include "toolkit/HintText.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::Gameplay {

using Storage::Protos::Json::V1::GameplayConfigProto;

GameplayLevelScheduler* GameplayLevelScheduler::current = nullptr;

namespace {

// Lays the scene out for a 1080-unit-high canvas whose width follows the screen.
Engine::Application& LaidOut(Engine::Application& app, float canvasHeight) {
    app.scene.referenceSize = {1920, canvasHeight};
    app.scene.matchHeight = true;
    return app;
}

std::string ReadyTip(bool autoplay, const AppliedGameplaySettings& applied) {
    if (autoplay) return "Autoplay: sit back and watch";
    if (applied.keyboardMode) {
        std::string keys;
        for (const KeyLane& key : applied.keyLanes) keys += (keys.empty() ? "" : "  ") + key.key;
        return Engine::EscapeMarkup("Press the lane's key as a block crosses the line:  " + keys);
    }
    return "Tap or click the blocks as they cross the line; hold the long ones.  Esc pauses";
}

}  // namespace

GameplayLevelScheduler::GameplayLevelScheduler(Engine::Application& application, GameplayContext context)
    : app(LaidOut(application, CANVAS_HEIGHT)), ctx(std::move(context)), input(app.input, app.scene) {
    current = this;
    Engine::Node& root = app.scene.root;
    playfield = std::make_unique<Playfield>(root, ctx.backgroundTexture);
    hud = std::make_unique<GameplayHud>(playfield->Page(), app.scene.CanvasSize().x, ctx.autoplay,
                                        [this] { OnPauseButtonClicked(); });
    GameplayPages::Actions actions;
    actions.openConfig = [this] { OnConfigButtonClicked(); };
    actions.resume = [this] { OnResumeButtonClicked(); };
    actions.restart = [this] { OnRestartButtonClicked(); };
    actions.stop = [this] { OnStopButtonClicked(); };
    actions.back = [this] { OnNothingToPlayBack(); };
    actions.chooseDifficulty = [this](int preset) { OnDifficultyChosen(preset); };
    actions.chooseTrack = [this](int sequence) { OnTrackChosen(sequence); };
    pages = std::make_unique<GameplayPages>(root, std::move(actions));
    // Escape (or the back key) pauses a running play and resumes a paused one.
    backSubscription = app.onBack.Subscribe([this] {
        if (!play.nothingToPlay.empty()) OnNothingToPlayBack();
        else if (calibration && calibration->IsOpen()) {
            calibration->Close();
            pages->SetConfigShown(true);
        } else if (pages->ConfigOpen()) return;  // the page's own Back decides
        else if (state.IsPaused()) OnResumeButtonClicked();
        else OnPauseButtonClicked();
    });
}

GameplayLevelScheduler::~GameplayLevelScheduler() {
    app.onBack.Unsubscribe(backSubscription);
    // The audio thread stops using the synthesizer before it goes.
    if (ctx.audioOutput != nullptr) ctx.audioOutput->SetCallback({});
    if (current == this) current = nullptr;
}

void GameplayLevelScheduler::Register(Engine::Application& app, std::function<GameplayContext()> makeContext) {
    const int number = makeContext().gameplayLevel;
    app.RegisterLevel(number, [makeContext](Engine::Application& a) {
        a.Add(std::make_unique<GameplayLevelScheduler>(a, makeContext()));
    });
}

void GameplayLevelScheduler::Start() {
    startTime = app.Time();
    try {
        StartPlay();
    } catch (const std::exception& e) {
        // The level shows without a game.
        Systemf::Log::Error(std::string("Gameplay level start failed: ") + e.what());
        play.autoplay.reset();
        play.session.reset();
        play.manager = nullptr;
        hud->SetInfo(std::string("The play could not start:\n") + e.what());
        pages->ShowStartFailure();
        return;
    }
    if (!play.nothingToPlay.empty()) {
        // Playing would only end at once with an empty score.
        Systemf::Log::Info(std::string(NOTHING_TO_PLAY_TITLE) + ": " + play.nothingToPlay);
        pages->ShowNothingToPlay(play.nothingToPlay);
        return;
    }
    pages->StartReadyAnimation();
}

void GameplayLevelScheduler::StartPlay() {
    play = LoadPlay(ctx, *this, app.scene.CanvasSize(), END_DELAY_BEATS, random);
    hints = std::move(play.hints);
    const GameplayConfigProto& config = *ctx.gameplayConfig;
    std::string title = ctx.title;
    if (title.empty() && !ctx.midiFile) title = "Test piece";
    hud->SetInfo(Engine::EscapeMarkup(
        Systemf::Format("{1}\n{0}\n{2}", title, ctx.subtitle, std::string(ToString(config.difficultyPreset)))));
    if (play.sparks) playfield->LoadSparks(*play.sparks, random);
    input.SetKeyLanes(play.applied.keyLanes);

    play.Start(ctx.autoplay);
    playfield->Build(play.lanes, play.skin, play.applied, app.scene.CanvasSize().y);
    // One line for all: the first hint, and how many more the log holds.
    if (!hints.empty()) hud->ShowHint(Systemf::HintSummary(hints));
    std::string tip = ReadyTip(ctx.autoplay, play.applied);
    // A piece may keep its first notes for later: say when the play begins.
    const float firstBlock = FirstBlockSeconds();
    if (firstBlock > FIRST_BLOCK_NOTICE_SECONDS)
        tip += Systemf::Format("\nThe first block comes after about {0:N0} s", firstBlock);
    pages->SetReadyTip(tip);
    ShowChoices();

    if (ctx.audioOutput != nullptr) {
        Dozud::V3::Sf2Synth* synth = play.synth.get();
        ctx.audioOutput->SetCallback([synth](std::span<float> buffer) { synth->Process(buffer); });
    }
}

float GameplayLevelScheduler::FirstBlockSeconds() const {
    if (play.session == nullptr || play.midiFile == nullptr) return 0;
    std::int32_t first = -1;
    for (const BlockInfo& block : play.session->Manager().Chart()) {
        if (block.note != nullptr && (first < 0 || block.note->start < first)) first = block.note->start;
    }
    if (first < 0) return 0;
    // Through the piece's tempo changes up to that tick; the clock starts a
    // look-ahead before tick 0, at the first tempo.
    const Dozud::V3::MidiFile& file = *play.midiFile;
    const double ticksPerBeat = std::max<double>(file.ticksPerBeat, 1);
    double secondsPerBeat = 0.5, seconds = 0, initial = -1;
    std::int32_t at = 0;
    for (const Dozud::V3::MidiEvent& e : file.combinedTrack) {
        if (e.tick > first) break;
        if (e.status != 0xFF || e.type != 0x51 || e.dataLen < 3) continue;
        if (e.tick > 0 && initial < 0) initial = secondsPerBeat;
        seconds += (e.tick - at) / ticksPerBeat * secondsPerBeat;
        at = e.tick;
        const std::size_t loc = static_cast<std::size_t>(e.dataLoc);
        if (loc + 3 > file.bytes.size()) continue;
        const double micros = (file.bytes[loc] << 16) | (file.bytes[loc + 1] << 8) | file.bytes[loc + 2];
        if (micros > 0) secondsPerBeat = micros / 1e6;
    }
    if (initial < 0) initial = secondsPerBeat;
    seconds += (first - at) / ticksPerBeat * secondsPerBeat;
    const double lead = ctx.gameplayConfig != nullptr ? ctx.gameplayConfig->cacheTime * initial : 0;
    return static_cast<float>((seconds + lead) / std::max(play.playbackSpeed, 0.01f));
}

void GameplayLevelScheduler::ShowChoices() {
    const Dozud::V3::NoteSequenceCollection& collection = *play.sequenceCollection;
    std::vector<std::string> names;
    std::vector<int> indices;
    int chosen = -1;
    for (std::size_t i = 0; i < collection.sequences.size(); ++i) {
        const Sequence& sequence = collection.sequences[i];
        if (sequence.notes.empty()) continue;
        const std::string kind = sequence.channel == 9 ? std::string("drums")
                                                       : Systemf::Format("program {0}", static_cast<int>(sequence.program));
        names.push_back(Systemf::Format("Track {0} \u00B7 channel {1} \u00B7 {2} \u00B7 {3:N0} notes", sequence.track,
                                        static_cast<int>(sequence.channel) + 1, kind, sequence.notes.size()));
        indices.push_back(static_cast<int>(i));
        if (chosen < 0 && !play.gameSequences.empty() && play.gameSequences.front() == &sequence) chosen = static_cast<int>(i);
    }
    pages->SetChoices(static_cast<int>(ctx.gameplayConfig->difficultyPreset), names, indices, chosen);
}

void GameplayLevelScheduler::OnDifficultyChosen(int preset) {
    using Preset = GameplayConfigProto::DifficaultyPresetEnum;
    if (state.HasStarted() || state.IsLeaving() || ctx.gameplayConfig == nullptr) return;
    if (preset < 0 || preset > static_cast<int>(Preset::CUSTOM)) return;
    ctx.gameplayConfig->difficultyPreset = static_cast<Preset>(preset);
    Leave(ctx.gameplayLevel);
}

void GameplayLevelScheduler::OnTrackChosen(int sequenceIndex) {
    if (state.HasStarted() || state.IsLeaving() || ctx.midiSynthConfigs == nullptr) return;
    // The piece's track configuration, stored, with the chosen sequence as the only one played.
    Storage::Protos::Json::V1::MidiSynthConfigProto config = play.synthConfig;
    for (auto& entry : config.sequenceStateList) entry.shouldUseInGame = entry.sequenceIndex == sequenceIndex;
    ctx.midiSynthConfigs->synthConfigDict[play.midiFileSha256Hash] = std::move(config);
    Leave(ctx.gameplayLevel);
}

void GameplayLevelScheduler::Update(float dt) {
    playfield->Step(dt);
    hud->Layout(app.scene.CanvasSize().x);
    if (calibration) calibration->Update();
    hud->Step(dt);
    if (pages->Step(dt) && state.IsResuming()) FinishResume();
    if (!state.IsPaused() && pages->ReadyRunning() && pages->StepReady(dt)) {
        pages->HideReady();
        state.Start();
    }
    if (endFade >= 0) {
        endFade -= dt;
        playfield->Page().group->alpha = std::max(endFade, 0.0f);
        if (endFade <= 0 && !state.IsLeaving()) {
            ReportScores(false);
            Leave(ctx.resultLevel);
        }
        return;
    }
    if (play.session == nullptr || !state.IsRunning()) return;
    StepPlay(dt);
}

void GameplayLevelScheduler::StepPlay(float dt) {
    GameplaySession& session = *play.session;
    // The moment this frame's tick stands for on the event clock, so that
    // each touch and key is judged at its own time. Headless the frames are
    // the clock and this step has already counted; with a window it is when
    // the frame's events were collected.
    const double frameMoment = app.IsHeadless() ? app.Time() : app.FrameEventClock();
    if (!session.BeginFrame(dt, frameMoment)) {
        // The session has logged "game end"; the page fades out, then the result level.
        state.End();
        endFade = 1;
        return;
    }
    if (play.autoplay) {
        play.autoplay->Play();
    } else {
        input.RouteTouches(*play.manager, session);
        if (play.applied.keyboardMode) input.RouteKeys(*play.manager, session);
    }
    session.EndFrame();
    hud->SetProgress(session.Progress());
    play.synth->Panic();
    play.synth->DrainWarnings();
    playfield->Draw(*play.manager);
}

void GameplayLevelScheduler::FinishResume() {
    pages->HidePause();
    hud->SetPauseEnabled(true);
    state.FinishResume();
    // Paused during the countdown: it starts again from the top.
    if (!state.HasStarted()) {
        pages->StartReadyAnimation();
        return;
    }
    // Fingers and keys lifted while paused never sent their release.
    const std::span<const std::int32_t> held = input.HeldIds();
    if (play.session && !play.autoplay) play.manager->ReleaseHoldsExcept(held);
}

void GameplayLevelScheduler::ReportScores(bool withdrew) {
    if (play.session == nullptr) return;
    PlayResult result = play.session->Scoring().ReportScores(static_cast<float>(app.Time() - startTime), withdrew);
    if (play.autoplay || play.settingsFailed) result.shouldUploadTrial = false;
    if (ctx.reportScores) ctx.reportScores(result);
}

void GameplayLevelScheduler::Leave(int level) {
    state.Leave();
    if (ctx.audioOutput != nullptr) ctx.audioOutput->SetCallback({});
    app.LoadLevel(level);
}

void GameplayLevelScheduler::OnFocus(bool focused) {
    if (!focused) PauseForAbsence();
}

void GameplayLevelScheduler::OnPause(bool paused) {
    if (paused) PauseForAbsence();
}

void GameplayLevelScheduler::OnConfigButtonClicked() {
    // From the ready page, or from the pause page of a play.
    if ((state.HasStarted() && !state.IsPaused()) || state.HasEnded() || state.IsLeaving() ||
        ctx.gameplayConfig == nullptr || pages->ConfigOpen())
        return;
    pages->OpenConfig(
        *ctx.gameplayConfig, [this] { OnConfigPageBackButtonClicked(); }, [this] { OnConfigPageUndoButtonClicked(); },
        [this] { OnCalibrateButtonClicked(); });
}

void GameplayLevelScheduler::OnCalibrateButtonClicked() {
    if (state.IsLeaving() || ctx.gameplayConfig == nullptr || !pages->ConfigOpen()) return;
    if (calibration == nullptr) {
        calibration = std::make_unique<LatencyCalibrationPage>(app, app.scene.root, play.synth.get(), ctx.audioOutput,
                                                               *ctx.gameplayConfig,
                                                               [this] { pages->SetConfigShown(true); });
    }
    pages->SetConfigShown(false);
    calibration->Open();
}

void GameplayLevelScheduler::OnConfigPageBackButtonClicked() {
    if (state.IsLeaving()) return;
    // A play paused for the settings restarts with them, as Restart does.
    if (state.HasStarted()) ReportScores(true);
    Leave(ctx.gameplayLevel);
}

void GameplayLevelScheduler::OnConfigPageUndoButtonClicked() {
    if (state.IsLeaving() || ctx.gameplayConfig == nullptr) return;
    if (state.HasStarted()) ReportScores(true);
    *ctx.gameplayConfig = GameplayConfigProto::CreateDefault();
    Leave(ctx.gameplayLevel);
}

void GameplayLevelScheduler::OnPauseButtonClicked() {
    if (!state.CanPause()) return;
    Pause();
}

void GameplayLevelScheduler::PauseForAbsence() {
    // Also during the ready countdown, which would otherwise start the play
    // with nobody there; the countdown runs again on resume.
    if (state.CanPause() || (pages->ReadyRunning() && state.CanPauseBeforeStart())) Pause();
}

void GameplayLevelScheduler::Pause() {
    hud->SetPauseEnabled(false);
    state.Pause();
    pages->ShowPause();
}

void GameplayLevelScheduler::OnResumeButtonClicked() {
    if (!state.CanResume() || pages->ConfigOpen()) return;
    state.BeginResume();
    pages->FadeOutPause();
}

void GameplayLevelScheduler::OnRestartButtonClicked() {
    if (state.IsLeaving() || state.HasEnded()) return;
    ReportScores(true);
    Leave(ctx.gameplayLevel);
}

void GameplayLevelScheduler::OnNothingToPlayBack() {
    // Nothing was played, so there is nothing to report.
    if (state.IsLeaving()) return;
    Leave(ctx.songSelectLevel);
}

void GameplayLevelScheduler::OnStopButtonClicked() {
    if (state.IsLeaving() || state.HasEnded()) return;
    ReportScores(true);
    Leave(ctx.songSelectLevel);
}

void GameplayLevelScheduler::OnLaneFlash(int lane, float x, float y, BlockType type, Color color, float alpha) {
    playfield->FlashLane(lane, x, y, color, alpha);
}

void GameplayLevelScheduler::OnJudgment(Judgment judgment, bool touched, float x, float y) {
    hud->ShowJudgment(judgment);
    if (touched) playfield->Burst(judgment, x, y);
}

void GameplayLevelScheduler::OnScoreChanged(int score, int addition) { hud->ShowScore(score, addition); }

void GameplayLevelScheduler::OnComboChanged(int combo) { hud->ShowCombo(combo); }

void GameplayLevelScheduler::OnComboCleared() { hud->ClearCombo(); }

void GameplayLevelScheduler::OnAccuracyChanged(float accuracy) { hud->ShowAccuracy(accuracy); }

void GameplayLevelScheduler::OnHint(std::string_view text) {
    hints.emplace_back(text);
    hud->ShowHint(text);
}

}  // namespace Lumavell::Levels::Gameplay
