// The track settings page driven as a player would, in the headless backend,
// with the preview heard through a pulled audio output: open it from the
// piece's page, mute, solo, override a program and choose a track to play;
// what comes out of the output shows each change (energy at each channel's
// own pitch). Leaving stores the configuration under the piece's key, and
// coming back shows it again with the preview where it stood.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <iostream>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "MemoryCatalogue.h"
#include "SynthPageFixture.h"
#include "app/AnimationBehaviour.h"
#include "app/GameScheduler.h"
#include "app/songselect/MidiProgramOptionFiller.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "app/songselect/SynthConfigPageScheduler.h"
#include "engine/AudioOutput.h"
#include "engine/Driver.h"
#include "engine/Texture.h"
#include "storage/MiscHelper.h"
#include "support/ScreenshotPath.h"
#include "toolkit/Log.h"

namespace {

using namespace SongSelectTest;
using Lumavell::Levels::GameScheduler;
namespace Engine = Lumavell::Engine;
using Lumavell::Levels::SongSelect::SequenceConfigItemController;
using Lumavell::Levels::SongSelect::SongSelectLevelScheduler;
using Lumavell::Levels::SongSelect::SynthConfigPageScheduler;

constexpr int RATE = 48000;
constexpr int FRAME = RATE / 60;  // audio frames per video frame
constexpr const char* PAGE = "Pages/SynthConfigPage";
constexpr const char* ITEMS = "Pages/SynthConfigPage/Panel/List/Viewport/Content";
constexpr const char* SONGS = "Pages/SongSelectPage/List/ScrollView/Viewport/Content";

// The amplitude of the frequency f in [from, to) seconds of mono audio,
// Hann-windowed so that the other channel's pitch does not leak in.
double Amplitude(const std::vector<float>& mono, double f, double from, double to) {
    // The end is clamped to what has been heard but the start is not, so a window beyond the
    // recording gives 0 through the check below. That check also keeps the window's divisor, end -
    // begin - 1, above zero.
    const auto begin = static_cast<std::size_t>(from * RATE), end = std::min(mono.size(), std::size_t(to * RATE));
    if (end <= begin + 1) return 0;
    std::complex<double> sum;
    double weights = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i - begin) / double(end - begin - 1));
        weights += w;
        sum += w * static_cast<double>(mono[i]) * std::polar(1.0, -2 * std::numbers::pi * f * double(i) / RATE);
    }
    // A real sine has half its amplitude at +f and half at -f, hence the 2; dividing by the summed
    // weights undoes the window. A sine of amplitude 0.1 sums to about 0.05 * weights and comes
    // back as 0.1.
    return 2 * std::abs(sum) / weights;
}

// MIDI keys 60 and 66 in equal temperament, 440 * 2^((key - 69) / 12): the two pitches that
// ThreeSequences holds on channels 0 and 1.
constexpr double C4 = 261.626, FS4 = 369.994;

// One application with a catalogue of two pieces and a recording of its sound. The order of the
// members matters: they are destroyed in reverse, so the catalogue and the output, which the level
// reaches by pointer, outlive the application, and the driver goes before it.
struct PageRun {
    PageRun() : app(Engine::AppOptions{.width = 960, .height = 540, .headless = true}), driver(app) {
        Systemf::Log::SetEcho(false);
        app.AddPersistent(std::make_unique<Lumavell::AnimationBehaviour>(app));
        scheduler = &app.AddPersistent(std::make_unique<GameScheduler>());
        scheduler->Attach(app);
        catalogue.albums.push_back({"album", "Album", std::nullopt, "2020-01-01", {}});
        catalogue.songs.push_back({"song", "album", "Song <b>one</b>", 1, std::nullopt});
        catalogue.midis.push_back({"midi", "song", "Three sequences", std::nullopt, "Album", "Song"});
        catalogue.bytes["midi"] = SynthPageFixture::ThreeSequences();
        catalogue.songs.push_back({"song2", "album", "Second song", 2, std::nullopt});
        catalogue.midis.push_back({"midi2", "song2", "Two sequences", std::nullopt, "Album", "Second song"});
        catalogue.bytes["midi2"] = SynthPageFixture::TwoSequences();
        scheduler->uiState.selectedAlbumId = "album";
        scheduler->uiState.selectedSongId = "song";
        scheduler->uiState.selectedMidiId = "midi";
        // Blocks of 400 frames; the report on the page is checked against this: 400 / 48000 s =
        // 8.3 ms, or 120 blocks a second.
        output.Open({RATE, FRAME / 2, Engine::SpeakerMode::Stereo});
        SongSelectLevelScheduler::Register(app, [this] {
            Lumavell::Levels::SongSelect::SongSelectServices s{scheduler, &catalogue, [] {}};
            s.audioOutput = &output;
            return s;
        });
    }
    // Quits while the members still exist, before their own destruction begins.
    ~PageRun() { app.NotifyQuit(); }

    SynthConfigPageScheduler& Page() { return *SongSelectLevelScheduler::Current()->synthConfigPage; }
    std::string Item(int i) { return std::string(ITEMS) + "/Item[" + std::to_string(i) + "]"; }
    // Renders the audio of the frames ticked since the last call.
    void Listen() {
        // Pulls 800 frames for each application frame not yet heard, which also catches up after a
        // call that ticked several. A driver call without a Listen afterwards is made good by the
        // next one.
        for (; heardFrames < app.FrameCount(); ++heardFrames) {
            const auto samples = output.Pull(FRAME);
            for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
                heard.push_back(0.5f * (samples[i] + samples[i + 1]));
        }
    }
    // Plays on until `seconds` of preview have been heard.
    void PlayUntil(double seconds) {
        // The time is counted from the start of the recording, not from the call: PlayUntil(5)
        // after PlayUntil(3) adds two seconds, and a time already passed adds nothing.
        while (static_cast<double>(heard.size()) / RATE < seconds) {
            driver.Tick();
            Listen();
        }
    }
    void Click(const std::string& path) {
        driver.Click(path);
        Listen();
    }

    MemoryCatalogue catalogue;
    Engine::PulledAudioOutput output;
    Engine::Application app;
    Engine::Driver driver;
    GameScheduler* scheduler = nullptr;
    std::vector<float> heard;
    std::uint64_t heardFrames = 0;
};

TEST(SynthConfigPage, MuteSoloAndOverrideAreHeardAndLeavingStoresThem) {
    PageRun run;
    Engine::Driver& d = run.driver;
    d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    d.Advance(0.3f);
    ASSERT_TRUE(d.IsVisible("Pages/MidiDetailPage")) << d.Describe("Pages");
    d.Click("Pages/MidiDetailPage/Panel/TracksButton");
    // Skips the frames before the page opened, so that second 0 of the recording lies close to the
    // preview's start and the windows below match the piece's note times.
    run.heardFrames = run.app.FrameCount();
    d.Advance(0.3f);
    run.Listen();
    ASSERT_TRUE(d.IsVisible(PAGE)) << d.Describe("Pages");
    SynthConfigPageScheduler& page = run.Page();
    // The file has five tracks, but the first holds no notes and gets no row; hence four items and
    // row 0 showing track 1.
    ASSERT_EQ(page.itemCount, 4u);
    EXPECT_EQ(page.sequenceConfigItems[3]->iconText->text, Lumavell::Levels::SongSelect::FA_DRUM);
    EXPECT_EQ(page.sequenceConfigItems[0]->iconText->text, Lumavell::Levels::SongSelect::FA_MUSIC);
    EXPECT_EQ(d.TextOf(run.Item(3) + "/Info"), "Track 4 (Tk4)\nChannel 9 (Ch9)\nPercussion Set 0 (Prog0)");
    EXPECT_EQ(d.TextOf(run.Item(0) + "/Info"), "Track 1 (Tk1)\nChannel 0 (Ch0)\nDrawbar Organ (Prog16)");
    EXPECT_EQ(d.TextOf(run.Item(1) + "/UseButton"), "not using in game");
    EXPECT_EQ(d.TextOf(run.Item(0) + "/UseButton"), "using in game");
    const std::string report = d.TextOf(PAGE + std::string("/Panel/AudioConfig"));
    EXPECT_EQ(report.substr(0, report.find("Model: ")),
              "Sample Rate: 48,000 Hz\nDSP Buffer Size: 400\nDSP Theoretical Delay: 8.3 ms (120.0 Hz)\n2 "
              "Channels\n\n");

    // C, the short note inside one of A's, is muted: its end must not cut A.
    run.Click(run.Item(2) + "/MuteButton");
    EXPECT_TRUE(page.state.sequenceStateList[2].isMuted);
    run.PlayUntil(3);
    // Reference levels with A and B both sounding. Their notes last from one whole second to the
    // next, so a window from .4 to .9 misses the attack and the release.
    const double a60 = Amplitude(run.heard, C4, 1.4, 1.9), b66 = Amplitude(run.heard, FS4, 1.4, 1.9);
    ASSERT_GT(a60, 1e-3);
    ASSERT_GT(b66, 1e-3);
    // C ends at tick 2016, 2.1 s, on the same channel and key as A, whose note runs from 2 to 3 s.
    // Had that note-off been sent, this later window would be nearly silent.
    EXPECT_GT(Amplitude(run.heard, C4, 2.4, 2.9), 0.5 * a60) << "the muted sequence's note-off cut A's note";
    EXPECT_EQ(d.TextOf(run.Item(2) + "/Count"), "1/1") << "a muted note is still counted";

    run.Click(run.Item(1) + "/MuteButton");
    run.PlayUntil(5);
    EXPECT_LT(Amplitude(run.heard, FS4, 4.4, 4.9), 0.02 * b66) << "muted B is still heard";
    EXPECT_GT(Amplitude(run.heard, C4, 4.4, 4.9), 0.5 * a60);

    run.Click(run.Item(1) + "/MuteButton");
    run.Click(run.Item(1) + "/SoloButton");
    EXPECT_EQ(page.state.soloSequenceIndex, 1);
    for (int i : {0, 2, 3}) {
        const auto& solo = *page.sequenceConfigItems[static_cast<std::size_t>(i)]->soloButtonText;
        EXPECT_EQ(solo.text, Lumavell::Levels::SongSelect::FA_MICROPHONE_SLASH);
        EXPECT_FLOAT_EQ(solo.color.a, 0.2f);
    }
    EXPECT_EQ(page.sequenceConfigItems[1]->soloButtonText->text, Lumavell::Levels::SongSelect::FA_MICROPHONE);
    run.PlayUntil(7);
    EXPECT_LT(Amplitude(run.heard, C4, 6.4, 6.9), 0.02 * a60) << "A is heard beside the soloed B";
    const double soloB = Amplitude(run.heard, FS4, 6.4, 6.9);
    EXPECT_GT(soloB, 0.5 * b66);

    // B's channel on a violin from its next note on, though the file sets
    // its organ again at 8 s and the sequencer passes that on.
    run.driver.Widget<Engine::Dropdown>(run.Item(1) + "/Program").SetValue(40);
    run.Listen();
    ASSERT_NE(page.sf2Synth, nullptr);
    // The dropdown's index is the program number itself, so value 40 sets program 40 on B's
    // channel.
    EXPECT_EQ(page.sf2Synth->GetChannel(1).program, 40);
    EXPECT_EQ(d.TextOf(run.Item(1) + "/Program"), "Violin");
    run.PlayUntil(9);
    const double violin = Amplitude(run.heard, FS4, 8.4, 8.9);
    // The shape of the first five partials, each against the fundamental.
    double change = 0;
    // Ratios to the fundamental cancel the loudness, leaving the timbre, and the solo keeps A's
    // partials out. The logarithm treats a rise and a fall alike: a partial at 0.5 on the organ
    // and 0.2 on the violin gives |ln 0.4| = 0.92, above the bound ln 2 = 0.69. One partial that
    // differs this much is enough.
    for (int h = 2; h <= 5; ++h) {
        const double organ = Amplitude(run.heard, h * FS4, 6.4, 6.9) / soloB;
        const double strings = Amplitude(run.heard, h * FS4, 8.4, 8.9) / violin;
        change = std::max(change, std::abs(std::log(strings / organ)));
    }
    EXPECT_GT(violin, 1e-4);
    std::cout << "C4 " << a60 << " then " << Amplitude(run.heard, C4, 2.4, 2.9) << ", F#4 " << b66 << " muted "
              << Amplitude(run.heard, FS4, 4.4, 4.9) << ", C4 beside solo " << Amplitude(run.heard, C4, 6.4, 6.9)
              << ", F#4 soloed " << soloB << ", violin " << violin << "\n";
    EXPECT_GT(change, std::log(2.0)) << "the partials kept the organ's shape";

    run.Click(run.Item(1) + "/UseButton");
    EXPECT_EQ(d.TextOf(run.Item(1) + "/UseButton"), "using in game");
    auto shot = d.Screenshot();
    shot->SavePng(Lumavell::Testing::ScreenshotPath("synth-config-page.png"));

    // The key is a hash of the file's bytes, not the id "midi", so the settings follow the content
    // of the piece.
    const std::string key = Lumavell::Net::MiscHelper::GetBase64EncodedSha256Hash(
        std::span<const std::uint8_t>(run.catalogue.bytes["midi"]));
    EXPECT_FALSE(run.scheduler->midiSynthConfigs.synthConfigDict.contains(key));
    d.Click("BackButton");
    d.Advance(0.3f);
    ASSERT_TRUE(d.IsVisible("Pages/MidiDetailPage"));
    EXPECT_FALSE(d.IsVisible(PAGE));
    EXPECT_EQ(page.sf2Synth, nullptr) << "the hidden page still plays";
    const auto& stored = run.scheduler->midiSynthConfigs.synthConfigDict.at(key);
    EXPECT_EQ(stored.soloSequenceIndex, 1);
    EXPECT_TRUE(stored.sequenceStateList[2].isMuted);
    EXPECT_FALSE(stored.sequenceStateList[1].isMuted);
    EXPECT_TRUE(stored.sequenceStateList[1].shouldUseInGame);
    EXPECT_EQ(stored.sequenceStateList[1].programOverride, 40);

    // Back again: the same settings, the preview where it stood.
    const int counted = page.sequenceConfigItems[0]->previewTrack.noteOnCount;
    d.Click("Pages/MidiDetailPage/Panel/TracksButton");
    d.Advance(0.3f);
    ASSERT_TRUE(d.IsVisible(PAGE));
    EXPECT_EQ(page.sequenceConfigItems[0]->soloButtonText->text, Lumavell::Levels::SongSelect::FA_MICROPHONE_SLASH);
    EXPECT_EQ(d.TextOf(run.Item(1) + "/Program"), "Violin");
    EXPECT_GE(page.sequenceConfigItems[0]->previewTrack.noteOnCount, counted);
    ASSERT_NE(page.sf2Synth, nullptr);
    // This is a new synthesizer, so the stored override had to be applied to it again.
    EXPECT_EQ(page.sf2Synth->GetChannel(1).program, 40);
}

TEST(SynthConfigPage, AnotherPieceReusesTheRowsAndHidesTheRestWithoutTouchingTheFirstPiecesSettings) {
    PageRun run;
    Engine::Driver& d = run.driver;
    d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    d.Advance(0.3f);
    d.Click("Pages/MidiDetailPage/Panel/TracksButton");
    d.Advance(1);
    SynthConfigPageScheduler& page = run.Page();
    ASSERT_EQ(page.itemCount, 4u);
    d.Click(run.Item(0) + "/MuteButton");
    // The address of the row's node is kept to tell a reused row from a new one; the key is copied
    // because the page replaces its own for the next piece.
    Engine::Node& firstRow = *page.sequenceConfigItems[0]->node;
    const std::string firstKey = page.midiFileSha256Hash;
    d.Click("BackButton");
    d.Advance(0.3f);
    d.Click("BackButton");
    d.Advance(0.3f);
    Engine::Node& songs = d.Find(SONGS);
    std::string second;
    for (std::size_t i = 0; i < songs.ChildCount(); ++i) {
        const std::string row = std::string(SONGS) + "/Item[" + std::to_string(i) + "]/Title";
        if (songs.Child(i).ActiveInHierarchy() && d.TextOf(row).ends_with("Second song")) second = row;
    }
    ASSERT_FALSE(second.empty()) << d.Describe(SONGS);
    d.Click(second);
    d.Advance(0.3f);
    ASSERT_EQ(d.TextOf("Pages/MidiDetailPage/Panel/Title"), "Two sequences");
    d.Click("Pages/MidiDetailPage/Panel/TracksButton");
    d.Advance(0.3f);

    // TwoSequences has a single track with notes on channels 2 and 5: a sequence is a track and
    // channel pair, so it fills two rows.
    ASSERT_EQ(page.itemCount, 2u);
    // The rows are kept and the surplus hidden, so the vector's size is not the number of
    // sequences in use; itemCount is.
    EXPECT_EQ(page.sequenceConfigItems.size(), 4u);
    EXPECT_EQ(page.sequenceConfigItems[0]->node, &firstRow) << "the first row was made anew";
    EXPECT_TRUE(page.sequenceConfigItems[1]->node->Active());
    EXPECT_FALSE(page.sequenceConfigItems[2]->node->Active());
    EXPECT_FALSE(page.sequenceConfigItems[3]->node->Active());
    EXPECT_EQ(d.TextOf(run.Item(0) + "/Info"), "Track 0 (Tk0)\nChannel 2 (Ch2)\nAcoustic Grand Piano (Prog0)");
    EXPECT_FALSE(page.state.sequenceStateList[0].isMuted) << "the first piece's mute carried over";
    EXPECT_NE(page.midiFileSha256Hash, firstKey);
    // Channel 2 has notes at ticks 0 and 480, that is 0 and 0.5 s, so 0.3 s into a fresh preview
    // one of two has started. Carrying on from the first piece's position would have counted both.
    EXPECT_EQ(d.TextOf(run.Item(0) + "/Count"), "1/2") << "the strip did not start over";
    EXPECT_TRUE(run.scheduler->midiSynthConfigs.synthConfigDict.at(firstKey).sequenceStateList[0].isMuted);
}

TEST(SynthConfigPage, ItemTextsForMelodyAndPercussionChannels) {
    using Proto = SequenceConfigItemController::SequenceConfigProto;
    struct Case {
        int track, channel, program;
        const char* text;
    };
    // The lowest and highest program numbers, and channel 9, where program 0 names a percussion
    // set and not a piano.
    for (const Case& c : {Case{0, 0, 0, "Track 0 (Tk0)\nChannel 0 (Ch0)\nAcoustic Grand Piano (Prog0)"},
                          Case{2, 9, 0, "Track 2 (Tk2)\nChannel 9 (Ch9)\nPercussion Set 0 (Prog0)"},
                          Case{3, 4, 127, "Track 3 (Tk3)\nChannel 4 (Ch4)\nGunshot (Prog127)"}}) {
        Proto p;
        p.track = c.track;
        p.channel = c.channel;
        p.program = c.program;
        EXPECT_EQ(SequenceConfigItemController::LeftText(p), c.text);
    }
    const auto& names = Lumavell::Levels::SongSelect::MidiProgramOptionFiller::names;
    // The table counts from 0 like the program byte, so Violin, number 41 in General MIDI, is at
    // 40.
    EXPECT_EQ(names[7], "Clavi");
    EXPECT_EQ(names[31], "Guitar harmonics");
    EXPECT_EQ(names[40], "Violin");
    EXPECT_EQ(names[87], "Lead 8 (bass + lead)");
    EXPECT_EQ(names[101], "FX 6 (goblins)");
    EXPECT_EQ(names[109], "Bag pipe");
}

}  // namespace
