// The game.
//   lumavell [FILE.mid]                          the splash, then the song browser (a file given is
//                                                imported under "Local Midis" and opened)
//   lumavell play [FILE.mid] [--autoplay]       plays a MIDI file (the bundled test piece without one)
//   options: --headless --frames N --screenshot out.png --width W --height H
//            --service wss://host:port/websocket   the service to play on-line with (also LUMAVELL_SERVICE;
//                                                  default: the settings, a lumavell-server on this machine)
//            --service-ca FILE                     the PEM certificate(s) that vouch for that service
// Without a reachable service the game plays as ever and says "Offline" once.
// The file plays with its saved track configuration and the saved gameplay
// settings; settings are saved when the window loses focus and on quit.
// Headless without --frames, the play runs to its end and the program quits
// at the result screen; every play that ends prints one line to stdout:
//   result score=12345 grade=S perfect=120 great=3 good=0 bad=0 miss=1 maxCombo=98 accuracy=97.83%

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "app/AnimationBehaviour.h"
#include "app/ApplicationServices.h"
#include "app/GameLevels.h"
#include "app/GameScheduler.h"
#include "app/HintBanners.h"
#include "app/ServiceChoice.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "app/songselect/WelcomeLevelScheduler.h"
#include "engine/Application.h"
#include "engine/AudioOutput.h"
#include "engine/DataDirectory.h"
#include "engine/Resources.h"
#include "gameplay/screens/GameplayLevelScheduler.h"
#include "gameplay/screens/GameplayResultLevelScheduler.h"
#include "gameplay/screens/ResultLine.h"
#include "toolkit/FileRead.h"
#include "toolkit/HeapReuse.h"
#include "toolkit/Log.h"

using namespace Lumavell;
using Levels::GameScheduler;
using Levels::Gameplay::PlayResult;

namespace {

int Usage(const char* program) {
    std::cerr << "usage: " << program
              << " [FILE.mid] | play [FILE.mid] [--autoplay] [--headless] [--frames N] [--screenshot out.png]"
                 " [--width W] [--height H] [--service URL] [--service-ca FILE]\n";
    return 2;
}

void ChoosePiece(GameScheduler& game, const std::filesystem::path& path) {
    std::shared_ptr<const Dozud::V3::MidiFile> file;
    try {
        file = std::make_shared<const Dozud::V3::MidiFile>(Systemf::ReadFileBytes(path));
    } catch (const std::exception& e) {
        throw std::runtime_error(path.string() + " cannot be played: " + e.what());
    }
    game.ClearSelection();
    game.midiId = std::filesystem::absolute(path).string();
    game.midiFile = file;
    game.noteSequenceCollection = std::make_shared<const Dozud::V3::NoteSequenceCollection>(file);
    game.title = path.stem().string();
    game.subtitle = path.parent_path().filename().string();
}

}  // namespace

int main(int argc, char** argv) {
    Systemf::KeepFreedMemoryForReuse();
    Engine::AppOptions options;
    options.title = "Lumavell";
    options.referenceSize = {1920, 1080};
    std::filesystem::path midiPath;
    std::string screenshot;
    bool autoplay = false;
    int frames = -1;
    bool playMode = false;
    Levels::ServiceOverrides service;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "play" && i == 1) {
            playMode = true;
            continue;
        }
        if (arg == "--autoplay") autoplay = true;
        else if (arg == "--headless") options.headless = true;
        else if (arg == "--frames") frames = std::atoi(next().c_str());
        else if (arg == "--screenshot") screenshot = next();
        else if (arg == "--width") options.width = std::atoi(next().c_str());
        else if (arg == "--height") options.height = std::atoi(next().c_str());
        else if (arg == "--service") service.url = next();
        else if (arg == "--service-ca") service.caFile = next();
        else if (arg == "--help" || arg == "-h") return Usage(argv[0]);
        else if (!arg.empty() && arg[0] != '-' && midiPath.empty()) midiPath = arg;
        else return Usage(argv[0]);
    }
    // An address given by hand is checked before anything starts.
    try {
        if (service.url) Net::ParseServiceUrl(*service.url, "--service");
        else if (const char* url = std::getenv(Levels::SERVICE_VARIABLE); url != nullptr && *url != '\0') {
            Net::ParseServiceUrl(url, Levels::SERVICE_VARIABLE);
        }
    } catch (const std::exception& e) {
        std::cerr << "lumavell: " << e.what() << "\n";
        return 2;
    }
    // Headless without a frame count: until the play's result screen shows
    // (the browser, which has no end, runs its first ten seconds).
    const bool untilResult = playMode && options.headless && frames < 0;
    if (!playMode && options.headless && frames < 0) frames = 600;

    try {
        // Outlives the application, whose levels render into it until they go.
        std::unique_ptr<Engine::SdlAudioOutput> audio;
        Engine::Application app(options);
        app.AddPersistent(std::make_unique<AnimationBehaviour>(app));
        auto& scheduler = app.AddPersistent(std::make_unique<GameScheduler>());
        scheduler.Attach(app);
        // Every screen shows errors (a damaged settings file among them) in a banner.
        app.onLevelLoaded.Subscribe([&app](int) { Levels::AddHintBanners(app); });
        auto& services = app.AddPersistent(
            std::make_unique<Levels::ApplicationServices>(app, scheduler, Engine::DataDirectory()));
        // Headless runs play silently; a device that cannot be opened is logged.
        if (!options.headless) audio = std::make_unique<Engine::SdlAudioOutput>();
        services.ConnectToService(service);
        services.Init(audio.get());

        Levels::GameLevels game(scheduler, audio.get());
        game.autoplay = autoplay;
        game.catalogue = &services.catalogue();
        game.outbox = services.outbox();
        game.onPlayEnded = [](const PlayResult& result) {
            std::cout << Levels::Gameplay::ResultLine(result) << std::endl;
        };
        game.Register(app);
        Levels::WelcomeLevelScheduler::Register(app, "Lumavell " LUMAVELL_VERSION);
        Levels::SongSelect::SongSelectLevelScheduler::Register(app, [&] {
            Levels::SongSelect::SongSelectServices s{&scheduler, &services.catalogue(), [&app] {
                                                         app.LoadLevel(GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX);
                                                     }};
            s.audioOutput = audio.get();
            s.localDb = &services.localDb();
            s.settings = &services;
            return s;
        });
        if (playMode) {
            if (!midiPath.empty()) ChoosePiece(scheduler, midiPath);
            app.LoadLevel(GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX);
        } else {
            // A file opened with the game: imported, and its page is where the browser opens.
            if (const auto path = midiPath.empty() ? std::nullopt : services.ImportFile(midiPath)) {
                Levels::SongSelect::SongCatalogue& catalogue = services.catalogue();
                const std::string stored = path->string();
                if (catalogue.QueryMidiById(stored)) {
                    scheduler.uiState.selectedAlbumId = catalogue.LocalMidiAlbumId();
                    scheduler.uiState.selectedSongId = catalogue.LocalMidiSongId();
                    scheduler.uiState.selectedMidiId = stored;
                }
            }
            app.LoadLevel(GameScheduler::WELCOME_LEVEL_BUILD_INDEX);
        }

        if (untilResult) {
            const int resultFrames = 30;  // the result screen's first half second
            int afterEnd = -1;
            while (!app.QuitRequested() && afterEnd < resultFrames) {
                app.Step(1.0f / 60);
                if (game.playEnded) ++afterEnd;
                auto* level = Levels::Gameplay::GameplayLevelScheduler::Current();
                // A gameplay level without a play (its start failed) or with
                // nothing to play would never end.
                if (afterEnd < 0 && level != nullptr && app.FrameCount() > 2) {
                    if (level->Session() == nullptr || !level->NothingToPlay().empty()) {
                        app.NotifyQuit();
                        std::cerr << "lumavell: no play: "
                                  << (level->Session() == nullptr
                                          ? std::string("it could not start (see the log above)")
                                          : level->NothingToPlay())
                                  << "\n";
                        return 1;
                    }
                }
            }
            if (!screenshot.empty()) app.SaveScreenshot(screenshot);
            app.NotifyQuit();
        } else if (frames < 0) {
            app.Run();
        } else {
            for (int i = 0; i < frames && !app.QuitRequested(); ++i) app.Step(1.0f / 60);
            if (!screenshot.empty()) app.SaveScreenshot(screenshot);
            app.NotifyQuit();
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "lumavell: " << e.what() << "\n";
        return 1;
    }
}
