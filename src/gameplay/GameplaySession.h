#pragma once
// One play without a window: the game clock on a muted sequencer, the
// background notes' schedule, the manager and scoring, stepped frame by
// frame. The gameplay level drives one of these and draws; tests and tools
// drive it directly.
//
// Each frame: BeginFrame(seconds) advances time, sounds due background notes
// and spawns blocks; then the caller routes touches and keys to Manager();
// then EndFrame() moves, completes and misses blocks. BeginFrame returns false
// once the play has ended (the last note, grace and tail have passed).

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

#include "gameplay/IGameplayLevel.h"
#include "gameplay/OneOnlyGameplayManagerV2.h"
#include "gameplay/Scoring.h"
#include "gameplay/SequencerClock.h"
#include "music/NoteSequenceCollection.h"
#include "synth/IMidiSynth.h"
#include "synth/MidiSequencer.h"
#include "toolkit/ActiveSet.h"

namespace Lumavell::Levels::Gameplay {

class GameplaySession final : public IGameplayLevel {
public:
    struct Options {
        float canvasWidth = 1920;
        float canvasHeight = 1080;
        float playbackSpeed = 1;
        float endDelayBeats = 2;
    };

    // The collection, its file, the synthesizer and the view outlive the
    // session. The manager's and scoring's settings must be applied before
    // Start.
    GameplaySession(const Dozud::V3::NoteSequenceCollection& collection, Dozud::V3::IMidiSynth& synth,
                    IGameplayView& view, Options options);

    void SetSequences(std::span<const Sequence* const> gameSequences,
                      std::span<const Sequence* const> backgroundSequences);
    // Generates the chart and sets the clock one look-ahead before tick 0.
    void Start();

    // `frameTime`, when given, is the engine's clock (seconds) at the moment
    // the frame's tick stands for: input events stamped on that clock are
    // then placed on the game clock by TicksAt.
    bool BeginFrame(float seconds, double frameTime = std::numeric_limits<double>::quiet_NaN());
    void EndFrame();
    // The game tick of an input event stamped `eventTime` on the engine's
    // clock, within this frame's span of ticks: an event from before the
    // previous frame (a pause, a stall) counts at that frame's tick. Without
    // frame times, the frame's tick.
    float TicksAt(double eventTime) const;
    // The engine time this frame's tick stands for (NaN without frame times).
    double FrameTime() const { return frameTime_; }

    OneOnlyGameplayManagerV2& Manager() { return manager_; }
    ScoringManager& Scoring() { return scoring_; }
    Dozud::V3::MidiSequencer& Sequencer() { return sequencer_; }
    float EndTicks() const { return endTicks_; }
    float Progress() const { return progress_; }
    bool HasEnded() const { return hasEnded_; }
    std::size_t BackgroundTrackCount() const { return backgroundTracks_.size(); }

    IGameClock& Clock() override { return clock_; }
    float TicksPerBeat() const override;
    float CanvasWidth() const override { return options_.canvasWidth; }
    float CanvasHeight() const override { return options_.canvasHeight; }
    std::span<const Sequence* const> GameSequences() const override { return gameSequences_; }
    void AddBackgroundNotes(std::span<const Note* const> notes) override;
    IGameplayView& View() override { return view_; }
    void PlayBackgroundNote(const Note& note) override;
    void StartNote(const Note& note) override;
    void StopNote(const Note& note) override;

private:
    struct BackgroundTrack {
        std::vector<const Note*> notes;
        std::size_t seqNoteIndex = 0;
    };

    const Dozud::V3::NoteSequenceCollection& collection_;
    Dozud::V3::IMidiSynth& synth_;
    IGameplayView& view_;
    Options options_;
    Dozud::V3::MidiSequencer sequencer_;
    SequencerClock clock_;
    ScoringManager scoring_;
    OneOnlyGameplayManagerV2 manager_;
    std::vector<const Sequence*> gameSequences_;
    std::vector<BackgroundTrack> backgroundTracks_;
    Systemf::ActiveSet<const Note*> activeBackgroundNotes_;  // sounding, until their end
    std::unordered_set<const Note*> backgroundNoteSet_;
    float ticks_ = 0;
    float previousTicks_ = 0;
    double frameTime_ = std::numeric_limits<double>::quiet_NaN();
    float endTicks_ = 0;
    float progress_ = 0;
    bool hasEnded_ = false;
};

}  // namespace Lumavell::Levels::Gameplay
