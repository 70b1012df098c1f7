/*
 * Runs one play of a piece from the ready countdown to the moment another level is loaded. Start
 * loads the play and shows the ready page; Update steps the pages, begins the play when the
 * countdown ends, and then feeds input to the session frame by frame. What the session finds comes
 * back through the On... callbacks, which pass it to the HUD and the playfield. Button handlers
 * and Update share state_, whose tests decide which actions are allowed. Changes of settings take
 * effect by leaving and loading this same level again.
 */
#include "gameplay/screens/GameplayLevelScheduler.h"

#include <algorithm>
#include <stdexcept>

#include "engine/Markup.h"
#include "engine/Scene.h"
#include "gameplay/NothingToPlay.h"
#include "gameplay/screens/ScreenText.h"
#include "toolkit/Format.h"
#include "toolkit/HintText.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::Gameplay {

using Storage::Protos::Json::V1::GameplayConfigProto;

GameplayLevelScheduler* GameplayLevelScheduler::current = nullptr;

namespace {

// Lays the scene out for a 1080-unit-high canvas whose width follows the screen.
Engine::Application& LaidOut(Engine::Application& app, float canvasHeight) {
    // This runs while app_ is being initialised, so the constructor body already reads a
    // CanvasSize that follows the new reference.
    app.scene.referenceSize = {1920, canvasHeight};
    app.scene.matchHeight = true;
    return app;
}

// Autoplay comes first because its tip holds even with keyboard mode on. Key names are escaped,
// since a key may itself be a markup character.
std::string ReadyTip(bool autoplay, const AppliedGameplaySettings& applied) {
    if (autoplay) return ScreenText("Autoplay: sit back and watch");
    if (applied.keyboardMode) {
        std::string keys;
        for (const KeyLane& key : applied.keyLanes) keys += (keys.empty() ? "" : "  ") + key.key;
        return ScreenText("Press the lane's key as a block crosses the line:") + "  " + Engine::EscapeMarkup(keys);
    }
    return ScreenText("Tap or click the blocks as they cross the line; hold the long ones.  Esc pauses");
}

}  // namespace

GameplayLevelScheduler::GameplayLevelScheduler(Engine::Application& application, GameplayContext context)
    : app_(LaidOut(application, CANVAS_HEIGHT)), ctx_(std::move(context)), input_(app_.input, app_.scene) {
    current = this;
    Engine::Node& root = app_.scene.root;
    playfield_ = std::make_unique<Playfield>(root, ctx_.backgroundTexture);
    // The HUD hangs under the playfield's page and so fades with it at the end of a play, while
    // the pages below are built on the root and do not.
    hud_ = std::make_unique<GameplayHud>(playfield_->Page(), app_.scene.CanvasSize().x, ctx_.autoplay,
                                         [this] { OnPauseButtonClicked(); });
    GameplayPages::Actions actions;
    actions.openConfig = [this] { OnConfigButtonClicked(); };
    actions.resume = [this] { OnResumeButtonClicked(); };
    actions.restart = [this] { OnRestartButtonClicked(); };
    actions.stop = [this] { OnStopButtonClicked(); };
    actions.back = [this] { OnNothingToPlayBack(); };
    actions.chooseDifficulty = [this](int preset) { OnDifficultyChosen(preset); };
    actions.chooseTrack = [this](int sequence) { OnTrackChosen(sequence); };
    pages_ = std::make_unique<GameplayPages>(root, std::move(actions));
    // Escape (or the back key) pauses a running play and resumes a paused one.
    backSubscription_ = app_.onBack.Subscribe([this] {
        // The checks run from the topmost page down: calibration lies over the settings, and the
        // settings over the pause page, so Escape acts only on what the player sees.
        if (!play_.nothingToPlay.empty()) OnNothingToPlayBack();
        else if (calibration_ && calibration_->IsOpen()) {
            calibration_->Close();
            pages_->SetConfigShown(true);
        } else if (pages_->ConfigOpen()) return;  // the page's own Back decides
        else if (state_.IsPaused()) OnResumeButtonClicked();
        else OnPauseButtonClicked();
    });
}

GameplayLevelScheduler::~GameplayLevelScheduler() {
    // The handler captures this, so it must not outlive the level.
    app_.onBack.Unsubscribe(backSubscription_);
    // The audio thread stops using the synthesizer before it goes.
    if (ctx_.audioOutput != nullptr) ctx_.audioOutput->SetCallback({});
    // If a newer level has already put itself here, it keeps its place.
    if (current == this) current = nullptr;
}

void GameplayLevelScheduler::Register(Engine::Application& app, std::function<GameplayContext()> makeContext) {
    // One context is made now just to learn the level number. Each load makes another, so a level
    // sees the application state as it is at that moment.
    const int number = makeContext().gameplayLevel;
    app.RegisterLevel(number, [makeContext](Engine::Application& a) {
        a.Add(std::make_unique<GameplayLevelScheduler>(a, makeContext()));
    });
}

void GameplayLevelScheduler::Start() {
    startTime_ = app_.Time();
    try {
        StartPlay();
    } catch (const std::exception& e) {
        // The level shows without a game.
        Systemf::Log::Error(std::string("Gameplay level start failed: ") + e.what());
        // The failure may have come after play_ was filled, so its parts are dropped here. With no
        // session Update never steps a play and ReportScores does nothing.
        play_.autoplay.reset();
        play_.session.reset();
        play_.manager = nullptr;
        hud_->SetInfo(std::string("The play could not start:\n") + e.what());
        pages_->ShowStartFailure();
        return;
    }
    if (!play_.nothingToPlay.empty()) {
        // Playing would only end at once with an empty score.
        Systemf::Log::Info(std::string(NOTHING_TO_PLAY_TITLE) + ": " + play_.nothingToPlay);
        // Returning before the ready animation means the countdown that would start the play never
        // begins.
        pages_->ShowNothingToPlay(play_.nothingToPlay);
        return;
    }
    pages_->StartReadyAnimation();
}

// Loads the play first, since everything after it reads play_. Exceptions are left to Start, which
// turns them into a message.
void GameplayLevelScheduler::StartPlay() {
    play_ = LoadPlay(ctx_, *this, app_.scene.CanvasSize(), END_DELAY_BEATS, random_);
    hints_ = std::move(play_.hints);
    const GameplayConfigProto& config = *ctx_.gameplayConfig;
    // The names are the piece's (data, escaped); the rest is ours, already
    // safe from the translator.
    std::string title = Engine::EscapeMarkup(ctx_.title);
    if (title.empty() && !ctx_.midiFile) title = ScreenText("Test piece");
    // The title is argument 0 but stands on the second line: the subtitle comes first and the
    // difficulty last.
    hud_->SetInfo(Systemf::Format("{1}\n{0}\n{2}", title, Engine::EscapeMarkup(ctx_.subtitle),
                                  ScreenText(std::string(ToString(config.difficultyPreset)))));
    if (play_.sparks) playfield_->LoadSparks(*play_.sparks, random_);
    input_.SetKeyLanes(play_.applied.keyLanes);

    play_.Start(ctx_.autoplay);
    playfield_->Build(play_.lanes, play_.skin, play_.applied, app_.scene.CanvasSize().y);
    // One line for all: the first hint, and how many more the log holds.
    if (!hints_.empty())
        hud_->ShowHint(Systemf::HintSummary(hints_, PlainScreenText(std::string(Systemf::MORE_HINTS_FORMAT))));
    std::string tip = ReadyTip(ctx_.autoplay, play_.applied);
    // A piece may keep its first notes for later: say when the play begins.
    const float firstBlock = FirstBlockSeconds();
    if (firstBlock > FIRST_BLOCK_NOTICE_SECONDS)
        tip += Systemf::Format("\nThe first block comes after about {0:N0} s", firstBlock);
    pages_->SetReadyTip(tip);
    ShowChoices();

    if (ctx_.audioOutput != nullptr) {
        // The callback holds a bare pointer to a synthesizer that play_ owns, so Leave and the
        // destructor clear it. It is installed last, so a failure earlier in this method leaves no
        // callback behind.
        Dozud::V3::Sf2Synth* synth = play_.synth.get();
        ctx_.audioOutput->SetCallback([synth](std::span<float> buffer) { synth->Process(buffer); });
    }
}

// Estimates the wait before the first block. With 480 ticks per beat, a first note at tick 1920
// and a change from 0.5 to 1 s per beat at tick 960, the sum is 1 + 2 = 3 s. A cacheTime of 4
// beats adds 4 * 0.5 = 2 s, and a playback speed of 2 halves the 5 s to 2.5.
float GameplayLevelScheduler::FirstBlockSeconds() const {
    if (play_.session == nullptr || play_.midiFile == nullptr) return 0;
    std::int32_t first = -1;
    for (const BlockInfo& block : play_.session->Manager().Chart()) {
        // The smallest start is searched for, so the chart need not be in order. Blocks without a
        // note do not count.
        if (block.note != nullptr && (first < 0 || block.note->start < first)) first = block.note->start;
    }
    if (first < 0) return 0;
    // Through the piece's tempo changes up to that tick; the clock starts a
    // look-ahead before tick 0, at the first tempo.
    const Dozud::V3::MidiFile& file = *play_.midiFile;
    const double ticksPerBeat = std::max<double>(file.ticksPerBeat, 1);
    double secondsPerBeat = 0.5, seconds = 0, initial = -1;
    std::int32_t at = 0;
    for (const Dozud::V3::MidiEvent& e : file.combinedTrack) {
        // Stopping here relies on the combined track being in tick order.
        if (e.tick > first) break;
        // Only the MIDI set-tempo meta event matters: status FF, type 51, three bytes of data.
        if (e.status != 0xFF || e.type != 0x51 || e.dataLen < 3) continue;
        // An event at tick 0 still changes the first tempo; the first later one freezes it for the
        // look-ahead.
        if (e.tick > 0 && initial < 0) initial = secondsPerBeat;
        // The stretch up to this event ran at the old tempo, so it is added before the tempo
        // changes.
        seconds += (e.tick - at) / ticksPerBeat * secondsPerBeat;
        at = e.tick;
        const std::size_t loc = static_cast<std::size_t>(e.dataLoc);
        if (loc + 3 > file.bytes.size()) continue;
        // Microseconds per beat, highest byte first: 07 A1 20 is 500000, or 0.5 s. A zero is
        // ignored and the old tempo goes on.
        const double micros = (file.bytes[loc] << 16) | (file.bytes[loc + 1] << 8) | file.bytes[loc + 2];
        if (micros > 0) secondsPerBeat = micros / 1e6;
    }
    if (initial < 0) initial = secondsPerBeat;
    seconds += (first - at) / ticksPerBeat * secondsPerBeat;
    const double lead = ctx_.gameplayConfig != nullptr ? ctx_.gameplayConfig->cacheTime * initial : 0;
    // The floor keeps a zero speed from dividing by zero.
    return static_cast<float>((seconds + lead) / std::max(play_.playbackSpeed, 0.01f));
}

// Lists the sequences that have notes. Because empty ones are skipped, a row's place differs from
// its sequence's index: with sequence 1 empty, the indices are 0 and 2. The choice comes back as
// such an index.
void GameplayLevelScheduler::ShowChoices() {
    const Dozud::V3::NoteSequenceCollection& collection = *play_.sequenceCollection;
    std::vector<std::string> names;
    std::vector<int> indices;
    int chosen = -1;
    for (std::size_t i = 0; i < collection.sequences.size(); ++i) {
        const Sequence& sequence = collection.sequences[i];
        if (sequence.notes.empty()) continue;
        // Channels count from 0 here, so 9 is channel 10, the drum channel of General MIDI; the
        // text below adds 1 for the same reason.
        const std::string kind = sequence.channel == 9
                                     ? ScreenText("drums")
                                     : Systemf::Format(ScreenText("program {0}"), static_cast<int>(sequence.program));
        names.push_back(Systemf::Format(ScreenText("Track {0} \u00B7 channel {1} \u00B7 {2} \u00B7 {3:N0} notes"),
                                        sequence.track, static_cast<int>(sequence.channel) + 1, kind,
                                        sequence.notes.size()));
        indices.push_back(static_cast<int>(i));
        // Compared by address, so the game's sequences must point into this same collection. When
        // none matches, chosen stays -1.
        if (chosen < 0 && !play_.gameSequences.empty() && play_.gameSequences.front() == &sequence)
            chosen = static_cast<int>(i);
    }
    pages_->SetChoices(static_cast<int>(ctx_.gameplayConfig->difficultyPreset), names, indices, chosen);
}

void GameplayLevelScheduler::OnDifficultyChosen(int preset) {
    using Preset = GameplayConfigProto::DifficaultyPresetEnum;
    // Once the play has started the choice is refused, because reloading would throw the play
    // away.
    if (state_.HasStarted() || state_.IsLeaving() || ctx_.gameplayConfig == nullptr) return;
    if (preset < 0 || preset > static_cast<int>(Preset::CUSTOM)) return;
    ctx_.gameplayConfig->difficultyPreset = static_cast<Preset>(preset);
    Leave(ctx_.gameplayLevel);
}

void GameplayLevelScheduler::OnTrackChosen(int sequenceIndex) {
    if (state_.HasStarted() || state_.IsLeaving() || ctx_.midiSynthConfigs == nullptr) return;
    // The piece's track configuration, stored, with the chosen sequence as the only one played.
    Storage::Protos::Json::V1::MidiSynthConfigProto config = play_.synthConfig;
    // Exactly the entries of the chosen sequence stay in the game; the other settings of each
    // entry are kept. The result is stored under the file's hash, where the reloaded level can
    // find it.
    for (auto& entry : config.sequenceStateList) entry.shouldUseInGame = entry.sequenceIndex == sequenceIndex;
    ctx_.midiSynthConfigs->synthConfigDict[play_.midiFileSha256Hash] = std::move(config);
    Leave(ctx_.gameplayLevel);
}

// Pages and HUD are stepped in every state, so their animations run on while paused; only the last
// line advances the play itself.
void GameplayLevelScheduler::Update(float dt) {
    playfield_->Step(dt);
    hud_->Layout(app_.scene.CanvasSize().x);
    if (calibration_) calibration_->Update();
    hud_->Step(dt);
    if (pages_->Step(dt) && state_.IsResuming()) FinishResume();
    // The countdown stands still while paused, and the play starts in the frame it ends.
    if (!state_.IsPaused() && pages_->ReadyRunning() && pages_->StepReady(dt)) {
        pages_->HideReady();
        state_.Start();
    }
    if (endFade_ >= 0) {
        endFade_ -= dt;
        // endFade_ counts down from 1, so the seconds left serve directly as the alpha of a
        // one-second fade.
        playfield_->Page().group->alpha = std::max(endFade_, 0.0f);
        // The test for leaving keeps the result from being reported twice.
        if (endFade_ <= 0 && !state_.IsLeaving()) {
            ReportScores(false);
            Leave(ctx_.resultLevel);
        }
        return;
    }
    if (play_.session == nullptr || !state_.IsRunning()) return;
    StepPlay(dt);
}

// One frame of play: the session's clock moves first, then input is applied, then the frame is
// closed and drawn, so the picture already shows what this frame's input did.
void GameplayLevelScheduler::StepPlay(float dt) {
    GameplaySession& session = *play_.session;
    // The moment this frame's tick stands for on the event clock, so that
    // each touch and key is judged at its own time. Headless the frames are
    // the clock and this step has already counted; with a window it is when
    // the frame's events were collected.
    const double frameMoment = app_.IsHeadless() ? app_.Time() : app_.FrameEventClock();
    if (!session.BeginFrame(dt, frameMoment)) {
        // The session has logged "game end"; the page fades out, then the result level.
        state_.End();
        endFade_ = 1;
        return;
    }
    if (play_.autoplay) {
        // The built-in player replaces touches and keys entirely.
        play_.autoplay->Play();
    } else {
        input_.RouteTouches(*play_.manager, session);
        if (play_.applied.keyboardMode) input_.RouteKeys(*play_.manager, session);
    }
    session.EndFrame();
    hud_->SetProgress(session.Progress());
    play_.synth->Panic();
    // Without an output no callback pulls sound from the synthesizer, so what it has queued is
    // dropped here.
    if (ctx_.audioOutput == nullptr) play_.synth->DiscardQueued();
    play_.synth->DrainWarnings();
    playfield_->Draw(*play_.manager);
}

void GameplayLevelScheduler::FinishResume() {
    pages_->HidePause();
    hud_->SetPauseEnabled(true);
    state_.FinishResume();
    // Paused during the countdown: it starts again from the top.
    if (!state_.HasStarted()) {
        pages_->StartReadyAnimation();
        return;
    }
    // Fingers and keys lifted while paused never sent their release.
    const std::span<const std::int32_t> held = input_.HeldIds();
    if (play_.session && !play_.autoplay) play_.manager->ReleaseHoldsExcept(held);
}

// withdrew is true when the player leaves early and false when the piece ran to its end. Without a
// session there is no result to report.
void GameplayLevelScheduler::ReportScores(bool withdrew) {
    if (play_.session == nullptr) return;
    PlayResult result = play_.session->Scoring().ReportScores(static_cast<float>(app_.Time() - startTime_), withdrew);
    if (play_.autoplay || play_.settingsFailed) result.shouldUploadTrial = false;
    // Autoplay's taps land on frame times, not on the player's ears: their
    // lateness says nothing about the player's latency.
    if (play_.autoplay) result.latencySuggestion.offered = false;
    if (ctx_.reportScores) ctx_.reportScores(result);
}

void GameplayLevelScheduler::Leave(int level) {
    // Marked first, so handlers that test IsLeaving turn away further clicks while the level
    // changes.
    state_.Leave();
    if (ctx_.audioOutput != nullptr) ctx_.audioOutput->SetCallback({});
    app_.LoadLevel(level);
}

void GameplayLevelScheduler::OnFocus(bool focused) {
    // Only losing focus acts; coming back does not resume, which is left to the player.
    if (!focused) PauseForAbsence();
}

void GameplayLevelScheduler::OnPause(bool paused) {
    if (paused) PauseForAbsence();
}

void GameplayLevelScheduler::OnConfigButtonClicked() {
    // From the ready page, or from the pause page of a play.
    if ((state_.HasStarted() && !state_.IsPaused()) || state_.HasEnded() || state_.IsLeaving() ||
        ctx_.gameplayConfig == nullptr || pages_->ConfigOpen())
        return;
    pages_->OpenConfig(
        *ctx_.gameplayConfig, [this] { OnConfigPageBackButtonClicked(); }, [this] { OnConfigPageUndoButtonClicked(); },
        [this] { OnCalibrateButtonClicked(); });
}

void GameplayLevelScheduler::OnCalibrateButtonClicked() {
    if (state_.IsLeaving() || ctx_.gameplayConfig == nullptr || !pages_->ConfigOpen()) return;
    if (calibration_ == nullptr) {
        // Built on first use and kept for later openings. The settings page is only hidden
        // meanwhile, and the callback shows it again.
        calibration_ = std::make_unique<LatencyCalibrationPage>(app_, app_.scene.root, play_.synth.get(),
                                                                ctx_.audioOutput, *ctx_.gameplayConfig,
                                                                [this] { pages_->SetConfigShown(true); });
    }
    pages_->SetConfigShown(false);
    calibration_->Open();
}

void GameplayLevelScheduler::OnConfigPageBackButtonClicked() {
    if (state_.IsLeaving()) return;
    // A play paused for the settings restarts with them, as Restart does.
    if (state_.HasStarted()) ReportScores(true);
    Leave(ctx_.gameplayLevel);
}

void GameplayLevelScheduler::OnConfigPageUndoButtonClicked() {
    if (state_.IsLeaving() || ctx_.gameplayConfig == nullptr) return;
    // The result is reported before the record it was played with is overwritten by the defaults.
    if (state_.HasStarted()) ReportScores(true);
    *ctx_.gameplayConfig = GameplayConfigProto::CreateDefault();
    Leave(ctx_.gameplayLevel);
}

void GameplayLevelScheduler::OnPauseButtonClicked() {
    if (!state_.CanPause()) return;
    Pause();
}

void GameplayLevelScheduler::PauseForAbsence() {
    // Also during the ready countdown, which would otherwise start the play
    // with nobody there; the countdown runs again on resume.
    if (state_.CanPause() || (pages_->ReadyRunning() && state_.CanPauseBeforeStart())) Pause();
}

void GameplayLevelScheduler::Pause() {
    // The button stays off until FinishResume, so the fade of the pause page cannot be interrupted
    // by it.
    hud_->SetPauseEnabled(false);
    state_.Pause();
    pages_->ShowPause();
}

void GameplayLevelScheduler::OnResumeButtonClicked() {
    if (!state_.CanResume() || pages_->ConfigOpen()) return;
    state_.BeginResume();
    // This only begins the resume; Update completes it once the pages report the fade done.
    pages_->FadeOutPause();
}

void GameplayLevelScheduler::OnRestartButtonClicked() {
    // After the end Update reports the result itself, so a restart during the fade would report it
    // a second time.
    if (state_.IsLeaving() || state_.HasEnded()) return;
    ReportScores(true);
    Leave(ctx_.gameplayLevel);
}

void GameplayLevelScheduler::OnNothingToPlayBack() {
    // Nothing was played, so there is nothing to report.
    if (state_.IsLeaving()) return;
    Leave(ctx_.songSelectLevel);
}

void GameplayLevelScheduler::OnStopButtonClicked() {
    if (state_.IsLeaving() || state_.HasEnded()) return;
    ReportScores(true);
    Leave(ctx_.songSelectLevel);
}

void GameplayLevelScheduler::OnLaneFlash(int lane, float x, float y, BlockType type, Color color, float alpha) {
    playfield_->FlashLane(lane, x, y, color, alpha);
}

void GameplayLevelScheduler::OnJudgment(Judgment judgment, bool touched, float x, float y) {
    hud_->ShowJudgment(judgment);
    // A block judged without a touch gets its text but no burst.
    if (touched) playfield_->Burst(judgment, x, y);
}

void GameplayLevelScheduler::OnScoreChanged(int score, int addition) { hud_->ShowScore(score, addition); }

void GameplayLevelScheduler::OnComboChanged(int combo) { hud_->ShowCombo(combo); }

void GameplayLevelScheduler::OnComboCleared() { hud_->ClearCombo(); }

void GameplayLevelScheduler::OnAccuracyChanged(float accuracy) { hud_->ShowAccuracy(accuracy); }

void GameplayLevelScheduler::OnHint(std::string_view text) {
    // The label holds one hint at a time, so the list keeps those it replaces.
    hints_.emplace_back(text);
    hud_->ShowHint(text);
}

}  // namespace Lumavell::Levels::Gameplay
