#pragma once
// Hand-made pieces and a level without a window, for driving the manager,
// scoring and generator tick by tick.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gameplay/GameClock.h"
#include "gameplay/IGameplayLevel.h"
#include "gameplay/OneOnlyGameplayManagerV2.h"
#include "gameplay/Scoring.h"
#include "support/ReadFile.h"
#include "synth/IMidiSynth.h"

namespace GameplayTest {

using namespace Lumavell::Levels::Gameplay;

inline constexpr float TICKS_PER_BEAT = 480;

struct PieceNote {
    std::int32_t start;
    std::int32_t end;
    std::uint8_t key;
    std::uint8_t channel = 0;
};

// One sequence of notes with nominal seconds at two beats per second.
Sequence MakeSequence(const std::vector<PieceNote>& notes);

struct JudgmentEvent {
    Judgment judgment;
    bool touched;
};

class RecordingView : public IGameplayView {
public:
    void OnJudgment(Judgment judgment, bool touched, float x, float y) override {
        judgments.push_back({judgment, touched});
    }
    void OnComboChanged(int combo) override { combos.push_back(combo); }
    void OnHint(std::string_view text) override { hints.emplace_back(text); }
    bool HasSkin(std::string_view name) const override { return name != missingSkin; }

    std::vector<JudgmentEvent> judgments;
    std::vector<int> combos;
    std::vector<std::string> hints;
    std::string missingSkin;
};

class FakeLevel : public IGameplayLevel {
public:
    explicit FakeLevel(float ticksPerBeat = TICKS_PER_BEAT) : clock(ticksPerBeat, 2), ticksPerBeat(ticksPerBeat) {}

    IGameClock& Clock() override { return clock; }
    float TicksPerBeat() const override { return ticksPerBeat; }
    float CanvasWidth() const override { return canvasWidth; }
    float CanvasHeight() const override { return canvasHeight; }
    std::span<const Sequence* const> GameSequences() const override { return gameSequences; }
    void AddBackgroundNotes(std::span<const Note* const> notes) override {
        background.assign(notes.begin(), notes.end());
    }
    IGameplayView& View() override { return view; }
    void PlayBackgroundNote(const Note& note) override { played.push_back(&note); }
    void StartNote(const Note& note) override { started.push_back(&note); }
    void StopNote(const Note& note) override { stopped.push_back(&note); }

    FixedTempoClock clock;
    float ticksPerBeat;
    float canvasWidth = 1000;
    float canvasHeight = 1000;
    std::vector<const Sequence*> gameSequences;
    std::vector<const Note*> background;
    RecordingView view;
    std::vector<const Note*> played, started, stopped;
};

// A manager over a hand-made piece: 12 lanes on a 1000 x 1000 canvas, judge
// line at 80, look-ahead 2 beats and grace 1 beat (960 and 480 ticks),
// windows 0.05 / 0.15 / 0.2 / 0.5 s, and at 2 beats per second one second is
// 960 ticks.
struct ManagerHarness {
    explicit ManagerHarness(const std::vector<PieceNote>& notes,
                            const std::function<void(OneOnlyGameplayManagerV2&)>& configure = {});

    // Moves the clock to `tick` and runs one frame with `input` between
    // spawning and updating.
    void Frame(float tick, const std::function<void()>& input = {});
    // Frames every `step` ticks from the current tick up to `tick`.
    void RunTo(float tick, float step = 16, const std::function<void()>& input = {});
    const Block* LiveBlockOfKey(std::uint8_t key) const;
    static float Seconds(float s) { return s * 2 * TICKS_PER_BEAT; }

    Sequence sequence;
    FakeLevel level;
    ScoringManager scoring;
    OneOnlyGameplayManagerV2 manager{scoring};
};

// Remembers every synthesizer call with the game tick at which it came.
class RecordingSynth : public Dozud::V3::IMidiSynth {
public:
    struct Call {
        char kind;  // 'n' note on, 'f' note off, 'c' controller, 'p' program, 'b' bend
        int channel;
        int key;
        float tick;
    };
    void NoteOff(int channel, std::uint8_t note, std::uint8_t) override { calls.push_back({'f', channel, note, *now}); }
    void NoteOn(int channel, std::uint8_t note, std::uint8_t) override { calls.push_back({'n', channel, note, *now}); }
    void Controller(int channel, std::uint8_t, std::uint8_t) override { calls.push_back({'c', channel, 0, *now}); }
    void ProgramChange(int channel, std::uint8_t program) override { calls.push_back({'p', channel, program, *now}); }
    void PitchBend(int channel, std::uint8_t, std::uint8_t) override { calls.push_back({'b', channel, 0, *now}); }
    void Reset() override {}
    void SetVolume(float) override {}
    void Process(std::span<float>) override {}

    const float* now = &zero;
    std::vector<Call> calls;

private:
    float zero = 0;
};

using Lumavell::Testing::ReadFile;

}  // namespace GameplayTest
