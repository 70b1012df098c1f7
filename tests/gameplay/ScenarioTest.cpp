// Whole pieces from the Debian packages, played by the autoplay player and by
// scripted inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "GameplayTestSupport.h"
#include "gameplay/Autoplay.h"
#include "gameplay/GameplaySession.h"
#include "gameplay/GameplaySettings.h"
#include "music/MidiFile.h"
#include "music/NoteSequenceCollection.h"
#include "toolkit/Log.h"

using namespace GameplayTest;
using Dozud::V3::MidiFile;
using Dozud::V3::NoteSequenceCollection;
using Lumavell::Storage::Protos::Json::V1::GameplayConfigProto;

namespace {

// Loads one MIDI file and keeps it with its sequences. `file` is declared before `collection`
// because members are initialised in that order and the collection is built from it.
struct Piece {
    explicit Piece(const std::string& path) : file(std::make_shared<MidiFile>(ReadFile(path))), collection(file) {}
    std::shared_ptr<const MidiFile> file;
    NoteSequenceCollection collection;

    // Returns pointers into this object's own collection, so the piece must outlive whatever plays
    // them.
    std::vector<const Sequence*> All() const {
        std::vector<const Sequence*> all;
        for (const auto& sequence : collection.sequences) all.push_back(&sequence);
        return all;
    }
};

const std::string PLANETBLUPI = LUMAVELL_PLANETBLUPI_DIR;
const std::string PIANOBOOSTER = LUMAVELL_PIANOBOOSTER_DIR;

bool AnyKey(std::string_view) { return true; }

// A fixed-tempo level over a real piece, stepped one tick per frame, so every
// note starts and ends exactly on a frame.
struct TickLevel {
    TickLevel(const Piece& piece, GameplayConfigProto config) : level(static_cast<float>(piece.file->ticksPerBeat)) {
        level.gameSequences = piece.All();
        // The fixed seed makes random choices repeat on each run.
        std::mt19937 random(3);
        ApplyGameplayConfig(config, manager, scoring, AnyKey, random);
        scoring.Init(1, &level.view);
        // The tests read the chart as soon as the constructor returns, so the sequences and
        // settings have to be in place before this call.
        manager.Init(level);
    }
    // Runs one frame in a fixed order: the input acts on blocks generated for the same tick, and
    // the update then sees what the input did.
    void Frame(float tick, const std::function<void()>& input) {
        level.clock.SetTicks(tick);
        manager.GenerateBlocks();
        input();
        manager.UpdateBlocks();
    }
    // Looks at every block because a long note may end after notes that start later. The grace
    // ticks leave time for the last untouched blocks to be counted as missed, and one more tick
    // carries the loop past that limit.
    float End() const {
        float end = 0;
        for (const auto& block : manager.Chart()) end = std::max(end, static_cast<float>(block.note->end));
        return end + manager.graceTicks + 1;
    }

    FakeLevel level;
    ScoringManager scoring;
    // Takes a reference to `scoring`, so it must be declared after it.
    OneOnlyGameplayManagerV2 manager{scoring};
};

}  // namespace

// Hits every block at a timing of exactly 0, so the score can be worked out again from the scoring
// formulas alone.
TEST(Scenario, AutoplayAtExactTimesIsAllPerfectWithTheExpectedScore) {
    for (const std::string& path :
         {PIANOBOOSTER + "/BoosterMusic/04-FrereJacques.mid", PLANETBLUPI + "/music003.mid"}) {
        Piece piece(path);
        auto config = GameplayConfigProto::CreateDefault();
        config.difficultyPreset = GameplayConfigProto::DifficaultyPresetEnum::LUNATIC;
        config.shortBlockMaxTime = 1e9f;  // no long blocks: every hit weighs the same
        TickLevel play(piece, config);
        AutoplayPlayer autoplay(play.manager, play.scoring);
        // Without long blocks each block gets a single judgment, so this one number serves for the
        // perfect count, the judgment count and the highest combo.
        const auto chartSize = static_cast<std::int32_t>(play.manager.Chart().size());
        // An empty or tiny chart would let the checks below pass without showing anything.
        ASSERT_GT(chartSize, 20) << path;

        for (float tick = play.level.clock.Ticks(), end = play.End(); tick <= end; tick += 1)
            play.Frame(tick, [&] { autoplay.Play(); });

        EXPECT_EQ(play.scoring.perfectCount, chartSize) << path;
        EXPECT_EQ(play.scoring.JudgmentCount(), chartSize) << path;
        EXPECT_FLOAT_EQ(play.scoring.accuracy, 1) << path;
        EXPECT_EQ(play.scoring.maxCombo, chartSize) << path;
        std::int64_t expected = 0;
        for (std::int32_t combo = 1; combo <= chartSize; ++combo) {
            // Each hit is cut to a whole number before it is added, so two hits worth 46.9 add 92
            // and not 93. The combo passed in already includes the hit itself, hence the loop from
            // 1.
            expected += static_cast<std::int32_t>(100.0f * 1.0f * ScoringManager::GetTimingScoreMultiplier(0) *
                                                  ScoringManager::GetComboScoreMultiplier(combo));
        }
        EXPECT_EQ(play.scoring.score, expected) << path;
        // An autoplayed run is not marked for upload, even at full accuracy.
        EXPECT_FALSE(play.scoring.ReportScores(1, false).shouldUploadTrial);
    }
}

TEST(Scenario, ScriptedEarlyLateMissedAndHeldInputsGetTheirJudgments) {
    Piece piece(PIANOBOOSTER + "/BeginnerCourse/04-ClairDeLaLune.mid");
    auto config = GameplayConfigProto::CreateDefault();
    config.generateInstantConnect = false;
    TickLevel play(piece, config);
    const auto& chart = play.manager.Chart();
    const float second = static_cast<float>(piece.file->ticksPerBeat) * 2;  // the fixed clock runs 2 beats a second

    // Blocks with no other block within a second, so a touch can only mean them.
    std::vector<const BlockInfo*> shorts, longs;
    // Compares each block with all others on both sides, whatever their type. A neighbour exactly
    // one second away still counts as outside.
    for (std::size_t i = 0; i < chart.size(); ++i) {
        const float start = static_cast<float>(chart[i].note->start);
        bool alone = true;
        for (std::size_t j = 0; j < chart.size(); ++j) {
            if (j != i && std::fabs(static_cast<float>(chart[j].note->start) - start) < second) alone = false;
        }
        if (!alone) continue;
        if (chart[i].type == BlockType::SHORT) shorts.push_back(&chart[i]);
        if (chart[i].type == BlockType::LONG) longs.push_back(&chart[i]);
    }
    // The script below indexes three short and two long blocks, so the test stops here if the
    // piece does not offer them.
    ASSERT_GE(shorts.size(), 3u);
    ASSERT_GE(longs.size(), 2u);

    // tick -> action; each block is the one its script says.
    struct Step {
        // A step fires on the frame whose tick equals its rounded time. At 480 ticks a beat, 0.17
        // s is 163.2 ticks and fires 163 ticks after the start.
        float tick;
        std::function<void()> act;
    };
    std::vector<Step> script;
    auto down = [&](const BlockInfo* b, int finger) {
        // The block pointer and finger are copied because these parameters are gone by the time
        // the action runs. The manager is captured by reference and outlives the script.
        return [&, b, finger] { play.manager.ProcessTouchDown(finger, b->x, 80); };
    };
    // Uses the same finger number as the touch it ends, which ties the release to the held block.
    auto up = [&](const BlockInfo* b, int finger) {
        return [&, b, finger] { play.manager.ProcessTouchUp(finger, b->x, 80); };
    };
    // 0.1 s is past the 0.05 s Perfect limit but still short of Good.
    script.push_back({static_cast<float>(shorts[0]->note->start) - 0.1f * second, down(shorts[0], 1)});   // early Great
    // 0.17 s lies between 0.15 s, which is already Good, and 0.2 s, where Bad begins.
    script.push_back({static_cast<float>(shorts[1]->note->start) + 0.17f * second, down(shorts[1], 1)});  // late Good
    // shorts[2] is never touched: a Miss.
    script.push_back({static_cast<float>(longs[0]->note->start), down(longs[0], 2)});  // held to its end
    // 0.01 s late is still Perfect and does not add to the late count.
    script.push_back({static_cast<float>(longs[1]->note->start) + 0.01f * second, down(longs[1], 3)});
    // 0.3 s falls between the Bad limit of 0.2 s and the Miss limit of 0.5 s. The block has to
    // last more than 0.31 s, or this release would come before its touch.
    script.push_back({static_cast<float>(longs[1]->note->end) - 0.3f * second, up(longs[1], 3)});  // let go early: Bad

    for (float tick = play.level.clock.Ticks(), end = play.End(); tick <= end; tick += 1) {
        play.Frame(tick, [&] {
            for (const Step& step : script) {
                // Both sides are whole numbers, so comparing floats for equality is exact here,
                // and each step runs on one frame only.
                if (std::round(step.tick) == tick) step.act();
            }
        });
    }
    const auto& events = play.level.view.judgments;
    auto countOf = [&](Judgment j) {
        return std::count_if(events.begin(), events.end(), [&](const JudgmentEvent& e) { return e.judgment == j; });
    };
    // Every block untouched by the script is missed, except the scripted ones.
    const auto untouched = static_cast<std::int32_t>(chart.size()) - 4;
    EXPECT_EQ(play.scoring.missCount, untouched);
    EXPECT_EQ(play.scoring.greatCount, 1);
    EXPECT_EQ(play.scoring.goodCount, 1);
    EXPECT_EQ(play.scoring.badCount, 1);
    EXPECT_EQ(play.scoring.perfectCount, 3);  // the held head and tail, the second head
    EXPECT_EQ(play.scoring.earlyCount, 2);    // the early Great and the early release
    EXPECT_EQ(play.scoring.lateCount, 1);
    // The view must have been told of as many misses as the counter holds.
    EXPECT_EQ(countOf(Judgment::Miss), untouched);
    EXPECT_EQ(play.level.stopped.size(), 1u);  // the completed hold's sound
}

// Plays a piece through the complete session at 60 frames a second and compares the recorded
// note-ons with a list built from the sequences and the chart.
TEST(Scenario, AHeadlessPlaySoundsBackgroundAndHitNotesAtTheirTicks) {
    Systemf::Log::SetEcho(false);
    Piece piece(PLANETBLUPI + "/music005.mid");
    // The busiest sequence is played; the others sound by themselves.
    std::vector<const Sequence*> game, background;
    const Sequence* busiest = &piece.collection.sequences[0];
    for (const auto& sequence : piece.collection.sequences) {
        // The strict comparison keeps the first sequence when two have equally many notes.
        if (sequence.notes.size() > busiest->notes.size()) busiest = &sequence;
    }
    for (const auto& sequence : piece.collection.sequences)
        (&sequence == busiest ? game : background).push_back(&sequence);

    RecordingSynth synth;
    RecordingView view;
    GameplaySession session(piece.collection, synth, view, {});
    // The synth exists before the session, so its clock pointer is set afterwards. It stamps each
    // recorded call with the sequencer's tick.
    synth.now = &session.Sequencer().ticks;
    auto config = GameplayConfigProto::CreateDefault();
    config.performingMode = true;
    std::mt19937 random(5);
    ApplyGameplayConfig(config, session.Manager(), session.Scoring(), AnyKey, random);
    // Sequences are handed over after the configuration and before the start, so the chart is made
    // from both.
    session.SetSequences(game, background);
    session.Start();
    AutoplayPlayer autoplay(session.Manager(), session.Scoring());

    float maxFrameTicks = 0;
    for (float last = session.Sequencer().ticks; session.BeginFrame(1.0f / 60);) {
        // Keeps the largest advance of a single frame, which is the latest a note may sound after
        // its written tick.
        maxFrameTicks = std::max(maxFrameTicks, session.Sequencer().ticks - last);
        last = session.Sequencer().ticks;
        autoplay.Play();
        session.EndFrame();
    }
    Systemf::Log::SetEcho(true);

    const auto& chart = session.Manager().Chart();
    const auto longCount = std::count_if(chart.begin(), chart.end(),
                                         [](const BlockInfo& b) { return b.type == BlockType::LONG; });
    EXPECT_EQ(session.Scoring().missCount, 0);
    // A long block is judged at its head and again at its tail: 100 blocks with 12 long ones would
    // give 112.
    EXPECT_EQ(session.Scoring().perfectCount, static_cast<std::int32_t>(chart.size() + longCount));
    EXPECT_FLOAT_EQ(session.Progress(), 1);

    // Expected note-ons per (channel, key): background notes and the notes
    // left out of the chart once, hit notes once, long ones once more for the hold.
    std::map<std::pair<int, int>, std::vector<float>> expected, actual;
    for (const Sequence* sequence : background) {
        for (const Note& note : sequence->notes)
            expected[{note.channel, note.note}].push_back(static_cast<float>(note.start));
    }
    for (const Note* note : session.Manager().generator.backgroundNotes)
        expected[{note->channel, note->note}].push_back(static_cast<float>(note->start));
    for (const BlockInfo& block : chart) {
        const int times = block.type == BlockType::LONG ? 2 : 1;
        for (int i = 0; i < times; ++i)
            expected[{block.note->channel, block.note->note}].push_back(static_cast<float>(block.note->start));
    }
    for (const auto& call : synth.calls) {
        if (call.kind == 'n') actual[{call.channel, call.key}].push_back(call.tick);
    }
    // This has to come before the loop, because `actual[key]` there would silently add a missing
    // key.
    ASSERT_EQ(expected.size(), actual.size());
    for (auto& [key, starts] : expected) {
        // The expected starts come from three sources and are out of order. The recorded ticks are
        // already in playing order.
        std::sort(starts.begin(), starts.end());
        const auto& ticks = actual[key];
        ASSERT_EQ(ticks.size(), starts.size()) << "channel " << key.first << " key " << key.second;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            // A note may sound up to one frame late but never early. At 960 ticks a second a frame
            // is 16 ticks, so a note at tick 100 may sound from 100 to 116. The extra 0.01 absorbs
            // float rounding.
            EXPECT_GE(ticks[i], starts[i]);
            EXPECT_LE(ticks[i], starts[i] + maxFrameTicks + 0.01f);
        }
    }
    // Every note that started was stopped.
    const auto ons = std::count_if(synth.calls.begin(), synth.calls.end(), [](const auto& c) { return c.kind == 'n'; });
    const auto offs = std::count_if(synth.calls.begin(), synth.calls.end(),
                                    [](const auto& c) { return c.kind == 'f'; });
    EXPECT_EQ(ons, offs);
}

// The first sequence is both played and in the background list, so a note left out of the chart
// could reach the synth by two routes. The total shows that it does not sound twice.
TEST(Scenario, NotesLeftOutOfTheChartSoundOnceWhenThePlayedTrackAlsoSoundsByItself) {
    Systemf::Log::SetEcho(false);
    Piece piece(PIANOBOOSTER + "/BoosterMusic/04-FrereJacques.mid");
    const std::vector<const Sequence*> all = piece.All();
    RecordingSynth synth;
    RecordingView view;
    GameplaySession session(piece.collection, synth, view, {});
    auto config = GameplayConfigProto::CreateDefault();  // performing mode off
    std::mt19937 random(5);
    ApplyGameplayConfig(config, session.Manager(), session.Scoring(), AnyKey, random);
    session.SetSequences(std::vector<const Sequence*>{all[0]}, all);
    session.Start();
    // Without any left-out notes the case would not arise and the count below would prove nothing.
    ASSERT_FALSE(session.Manager().generator.backgroundNotes.empty());
    while (session.BeginFrame(1.0f / 60)) session.EndFrame();  // nobody plays: hit notes never sound
    Systemf::Log::SetEcho(true);

    std::size_t notes = 0;
    for (const Sequence* sequence : all) notes += sequence->notes.size();
    const auto ons = std::count_if(synth.calls.begin(), synth.calls.end(), [](const auto& c) { return c.kind == 'n'; });
    EXPECT_EQ(static_cast<std::size_t>(ons), notes);
}

// Plays every sequence of each piece with nothing in the background. A frame lasts about 33 ms,
// less than the 50 ms Perfect window, so a hit on the first frame after a note's start can still
// be Perfect.
TEST(Scenario, EveryDebianPieceAutoplaysWithoutAMissAtThirtyFramesASecond) {
    Systemf::Log::SetEcho(false);
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) paths.push_back(PLANETBLUPI + "/music00" + std::to_string(i) + ".mid");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(PIANOBOOSTER)) {
        if (entry.path().extension() == ".mid") paths.push_back(entry.path().string());
    }
    // Directory iteration has no defined order, so sorting makes runs and their failure output
    // repeatable.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        // Declared before the session, and so destroyed after it, because the session works on
        // pointers into the piece.
        Piece piece(path);
        RecordingSynth synth;
        RecordingView view;
        GameplaySession session(piece.collection, synth, view, {});
        auto config = GameplayConfigProto::CreateDefault();
        config.difficultyPreset = GameplayConfigProto::DifficaultyPresetEnum::LUNATIC;
        // A fresh generator for each piece keeps its result independent of the pieces played
        // before it.
        std::mt19937 random(5);
        ApplyGameplayConfig(config, session.Manager(), session.Scoring(), AnyKey, random);
        const std::vector<const Sequence*> all = piece.All();
        session.SetSequences(all, {});
        session.Start();
        AutoplayPlayer autoplay(session.Manager(), session.Scoring());
        while (session.BeginFrame(1.0f / 30)) {
            autoplay.Play();
            session.EndFrame();
        }
        const ScoringManager& scoring = session.Scoring();
        const auto& chart = session.Manager().Chart();
        const auto longs = std::count_if(chart.begin(), chart.end(),
                                         [](const BlockInfo& b) { return b.type == BlockType::LONG; });
        EXPECT_EQ(scoring.missCount, 0) << path;
        EXPECT_EQ(scoring.perfectCount, static_cast<std::int32_t>(chart.size() + longs)) << path;
        // The chart position has reached the end, so no block was left waiting when the session
        // finished.
        EXPECT_EQ(session.Manager().ChartPosition(), static_cast<std::int32_t>(chart.size())) << path;
    }
    Systemf::Log::SetEcho(true);
}
