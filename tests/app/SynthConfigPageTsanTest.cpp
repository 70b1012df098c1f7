// The track settings page against a real audio thread (SDL's dummy driver):
// its preview's synthesizer is replaced on every showing and dropped on every
// leaving while the audio thread renders, and mutes and program changes reach
// it meanwhile. ThreadSanitizer watches the hand-overs.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "MemoryCatalogue.h"
#include "SynthPageFixture.h"
#include "app/AnimationBehaviour.h"
#include "app/GameScheduler.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "app/songselect/SynthConfigPageScheduler.h"
#include "engine/AudioOutput.h"
#include "engine/Driver.h"
#include "toolkit/Log.h"

namespace {

using Lumavell::Levels::GameScheduler;
namespace Engine = Lumavell::Engine;
using Lumavell::Levels::SongSelect::SongSelectLevelScheduler;

TEST(SynthConfigPageThreads, TheSynthesizerIsSwappedAndDroppedWhileTheAudioThreadRenders) {
    Systemf::Log::SetEcho(false);
    Engine::SdlAudioOutput output;
    try {
        output.Open({48000, 256, Engine::SpeakerMode::Stereo});
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    SongSelectTest::MemoryCatalogue catalogue;
    catalogue.albums.push_back({"album", "Album", std::nullopt, "2020-01-01", {}});
    catalogue.songs.push_back({"song", "album", "Song", 1, std::nullopt});
    catalogue.midis.push_back({"midi", "song", "Piece", std::nullopt, "Album", "Song"});
    catalogue.bytes["midi"] = SynthPageFixture::ThreeSequences();
    {
        Engine::Application app(Engine::AppOptions{.width = 640, .height = 360, .headless = true});
        Engine::Driver d(app);
        app.AddPersistent(std::make_unique<Lumavell::AnimationBehaviour>(app));
        auto& scheduler = app.AddPersistent(std::make_unique<GameScheduler>());
        scheduler.Attach(app);
        scheduler.uiState.selectedAlbumId = "album";
        scheduler.uiState.selectedSongId = "song";
        scheduler.uiState.selectedMidiId = "midi";
        SongSelectLevelScheduler::Register(app, [&] {
            Lumavell::Levels::SongSelect::SongSelectServices s{&scheduler, &catalogue, [] {}};
            s.audioOutput = &output;
            return s;
        });
        d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
        d.Advance(0.3f);
        const std::string item = "Pages/SynthConfigPage/Panel/List/Viewport/Content/Item[1]";
        for (int round = 0; round < 4; ++round) {
            d.Click("Pages/MidiDetailPage/Panel/TracksButton");
            d.Advance(0.3f);
            auto& page = *SongSelectLevelScheduler::Current()->synthConfigPage;
            ASSERT_NE(page.sf2Synth, nullptr);
            d.Click(item + "/MuteButton");
            d.Widget<Engine::Dropdown>(item + "/Program").SetValue(40 + round);
            // Frames in real time until the audio thread has rendered the new synthesizer's notes.
            for (int i = 0; i < 400 && page.sf2Synth->PeakVoiceCount() == 0; ++i) {
                d.Tick();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_GT(page.sf2Synth->PeakVoiceCount(), 0) << "the audio thread never rendered the preview";
            d.Click("BackButton");
            d.Advance(0.3f);
            EXPECT_EQ(page.sf2Synth, nullptr);
        }
        // Leaves the level with the page shown: the level's end takes the
        // synthesizer away from the audio thread before it goes.
        d.Click("Pages/MidiDetailPage/Panel/TracksButton");
        d.Advance(0.5f);
        app.NotifyQuit();
    }
    output.Close();
}

}  // namespace
