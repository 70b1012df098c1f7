// Which block a touch takes, and when: chosen by time at the touch's own
// moment, on the heard clock, with no credit for fingers that never moved.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "GameplayTestSupport.h"
#include "gameplay/Autoplay.h"
#include "gameplay/GameplaySession.h"
#include "gameplay/GameplaySettings.h"
#include "music/MidiFile.h"
#include "toolkit/Log.h"

using namespace GameplayTest;
using Dozud::V3::MidiFile;
using Dozud::V3::NoteSequenceCollection;
using Lumavell::Storage::Protos::Json::V1::GameplayConfigProto;

namespace {

const std::string PLANETBLUPI = LUMAVELL_PLANETBLUPI_DIR;
const std::string PIANOBOOSTER = LUMAVELL_PIANOBOOSTER_DIR;

struct Piece {
    explicit Piece(const std::string& path) : file(std::make_shared<MidiFile>(ReadFile(path))), collection(file) {}
    std::vector<const Sequence*> All() const {
        std::vector<const Sequence*> all;
        for (const auto& sequence : collection.sequences) all.push_back(&sequence);
        return all;
    }
    std::shared_ptr<const MidiFile> file;
    NoteSequenceCollection collection;
};

// A headless play of every sequence of a piece with the given settings.
struct Play {
    Play(const Piece& piece, GameplayConfigProto config, float deviceLatency = 0)
        : session(piece.collection, synth, view, {}) {
        std::mt19937 random(5);
        applied = ApplyGameplayConfig(
            config, session.Manager(), session.Scoring(), [](std::string_view) { return true; }, random);
        session.Manager().latency.deviceOutputSeconds = deviceLatency;
        const std::vector<const Sequence*> all = piece.All();
        session.SetSequences(all, {});
        session.Start();
    }
    RecordingSynth synth;
    RecordingView view;
    GameplaySession session;
    AppliedGameplaySettings applied;
};

}  // namespace

// Two short blocks 0.25 s apart on one lane; the first is left alone and the
// second tapped a little early. The tap is the second block's, whatever the
// approach and fall curves and the frame rate; the first is missed.
TEST(TouchJudging, ATapGoesToTheBlockClosestInTimeWhateverTheCurvesAndFrameRate) {
    struct Curves {
        std::int32_t cache, grace;
    };
    for (const Curves curves : {Curves{10, 9} /* the defaults, QuadOut and QuadIn */, Curves{4, 4} /* linear */}) {
        for (const float fps : {30.0f, 60.0f, 144.0f}) {
            for (const float early : {0.01f, 0.025f, 0.04f}) {
                SCOPED_TRACE(testing::Message() << "curves " << curves.cache << "/" << curves.grace << ", " << fps
                                                << " fps, " << early << " s early");
                ManagerHarness harness({{2000, 2300, 60}, {2240, 2540, 60}}, [&](OneOnlyGameplayManagerV2& m) {
                    m.cacheEsType = curves.cache;
                    m.graceEsType = curves.grace;
                });
                ASSERT_EQ(harness.manager.Chart()[1].type, BlockType::SHORT);
                const float tap = 2240 - ManagerHarness::Seconds(early);
                bool tapped = false;
                const float step = ManagerHarness::Seconds(1 / fps);
                for (float tick = harness.level.clock.Ticks(); tick < 3200; tick += step) {
                    harness.Frame(tick, [&] {
                        if (tapped || tick < tap) return;
                        tapped = true;
                        harness.manager.SetInputTicks(tap);
                        harness.manager.ProcessTouchDown(1, 50, 80);
                        harness.manager.ProcessTouchUp(1, 50, 80);
                    });
                }
                EXPECT_EQ(harness.scoring.perfectCount, 1);
                EXPECT_EQ(harness.scoring.missCount, 1);
                ASSERT_EQ(harness.level.played.size(), 1u);
                EXPECT_EQ(harness.level.played[0]->start, 2240);
                ASSERT_EQ(harness.scoring.offsetList.size(), 1u);
                EXPECT_NEAR(harness.scoring.offsetList[0], early, 1e-4);
            }
        }
    }
}

TEST(TouchJudging, HoldingEveryKeyScoresNoHit) {
    Systemf::Log::SetEcho(false);
    for (const std::string& path :
         {PIANOBOOSTER + "/BoosterMusic/04-FrereJacques.mid", PLANETBLUPI + "/music003.mid"}) {
        // Keys held since before the play, and keys pressed once at its start.
        for (const bool pressedAtStart : {false, true}) {
            SCOPED_TRACE(path + (pressedAtStart ? ", pressed at the start" : ", held from before"));
            Piece piece(path);
            auto config = GameplayConfigProto::CreateDefault();
            config.keyboardMode = true;
            config.difficultyPreset = GameplayConfigProto::DifficaultyPresetEnum::LUNATIC;
            Play play(piece, config);
            ASSERT_EQ(play.applied.keyLanes.size(), 6u);
            OneOnlyGameplayManagerV2& manager = play.session.Manager();
            bool first = true;
            while (play.session.BeginFrame(1.0f / 60)) {
                for (const KeyLane& key : play.applied.keyLanes) {
                    if (first && pressedAtStart) manager.ProcessLaneDown(key.touchId, key.lane);
                    else manager.ProcessLaneHold(key.touchId, key.lane);
                }
                first = false;
                play.session.EndFrame();
            }
            const ScoringManager& scoring = play.session.Scoring();
            ASSERT_GT(manager.Chart().size(), 20u);
            EXPECT_EQ(scoring.missCount, scoring.JudgmentCount());
            EXPECT_EQ(scoring.score, 0);
        }
    }
    Systemf::Log::SetEcho(true);
}

// A player who taps every block exactly when its note is heard. Frames
// deliver the taps of the time since the previous frame, each stamped with
// the moment it happened.
TEST(TouchJudging, AnIdealPlayerIsOnTimeAtEveryFrameRateAndLatency) {
    Systemf::Log::SetEcho(false);
    Piece piece(PIANOBOOSTER + "/BoosterMusic/04-FrereJacques.mid");
    for (const float deviceLatency : {0.0f, 1024.0f / 48000}) {
        for (const double fps : {30.0, 60.0, 144.0}) {
            SCOPED_TRACE(testing::Message() << fps << " fps, device latency " << deviceLatency);
            auto config = GameplayConfigProto::CreateDefault();
            config.difficultyPreset = GameplayConfigProto::DifficaultyPresetEnum::LUNATIC;
            config.shortBlockMaxTime = 1e9f;  // taps only: no holds to keep
            config.audioLatencyOffset = 0.004f;
            Play play(piece, config, deviceLatency);
            OneOnlyGameplayManagerV2& manager = play.session.Manager();
            struct Tap {
                double time;
                float x;
            };
            std::vector<Tap> taps;
            const double dt = 1 / fps;
            double time = 0;
            float previous = play.session.Sequencer().ticks;
            std::int32_t finger = 0;
            while (play.session.BeginFrame(static_cast<float>(dt), time + dt)) {
                const float now = play.session.Sequencer().ticks;
                const float latency = manager.LatencyTicks();
                taps.clear();
                for (std::int32_t i = 0; i < manager.BlockCount(); ++i) {
                    const Block& block = manager.BlockAt(i);
                    const float heard = static_cast<float>(block.note->start) + latency;
                    if (heard > previous && heard <= now) {
                        taps.push_back({time + dt * (heard - previous) / (now - previous), block.x});
                    }
                }
                for (const Tap& tap : taps) {
                    manager.SetInputTicks(play.session.TicksAt(tap.time));
                    manager.ProcessTouchDown(++finger, tap.x, 80);
                    manager.ProcessTouchUp(finger, tap.x, 80);
                }
                play.session.EndFrame();
                previous = now;
                time += dt;
            }
            const ScoringManager& scoring = play.session.Scoring();
            ASSERT_GT(scoring.offsetList.size(), 20u);
            EXPECT_EQ(scoring.missCount, 0);
            const double mean = std::accumulate(scoring.offsetList.begin(), scoring.offsetList.end(), 0.0) /
                                static_cast<double>(scoring.offsetList.size());
            EXPECT_NEAR(mean, 0, 0.001);
        }
    }
    Systemf::Log::SetEcho(true);
}

// With four seconds of output latency the heard clock runs that far behind:
// the play lasts that much longer, so its last blocks are still judged.
TEST(TouchJudging, ALongLatencyStillJudgesEveryBlockBeforeThePlayEnds) {
    Systemf::Log::SetEcho(false);
    Piece piece(PIANOBOOSTER + "/BoosterMusic/04-FrereJacques.mid");
    auto config = GameplayConfigProto::CreateDefault();
    config.graceTime = 0.1f;  // a short tail after the last note
    Play play(piece, config, 4.0f);
    AutoplayPlayer autoplay(play.session.Manager(), play.session.Scoring());
    while (play.session.BeginFrame(1.0f / 60)) {
        autoplay.Play();
        play.session.EndFrame();
    }
    Systemf::Log::SetEcho(true);
    const auto& chart = play.session.Manager().Chart();
    const auto longs = std::count_if(chart.begin(), chart.end(),
                                     [](const BlockInfo& b) { return b.type == BlockType::LONG; });
    EXPECT_EQ(play.session.Manager().BlockCount(), 0);
    EXPECT_EQ(play.session.Scoring().missCount, 0);
    EXPECT_EQ(play.session.Scoring().perfectCount, static_cast<std::int32_t>(chart.size() + longs));
}
