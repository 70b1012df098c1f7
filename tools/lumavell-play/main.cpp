// Plays one MIDI file in the gameplay level, with its saved track
// configuration and the saved gameplay settings (read, never written here):
//   lumavell-play [FILE.mid] [--autoplay] [--sf2 BANK.sf2] [--keyboard KEYS]
//                 [--headless --frames N --screenshot out.png]
// Without a file it plays the bundled test piece.

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/Application.h"
#include "engine/AudioOutput.h"
#include "engine/DataDirectory.h"
#include "gameplay/GameplayLevel.h"
#include "storage/JsonStorage.h"
#include "storage/MiscHelper.h"
#include "synth/Sf2File.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

using namespace Lumavell;
using Levels::Gameplay::GameplayLevelSetup;
using Storage::Protos::Json::V1::GameplayConfigProto;
using Storage::Protos::Json::V1::MidiSynthConfigProto;
using Storage::Protos::Json::V1::MidiSynthConfigsProto;

namespace {

constexpr int GAMEPLAY_LEVEL = 2;

// The stream buffer iterators copy raw bytes, white space included, where a formatted read would
// skip it. An empty file gives an empty vector and no error.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the exit code instead of exiting, so that main can either return it or, inside the
// lambda, pass it to std::exit.
int Usage(const char* program) {
    std::cerr << "usage: " << program
              << " [FILE.mid] [--autoplay] [--sf2 BANK.sf2] [--keyboard KEYS] [--headless] [--frames N]"
                 " [--screenshot out.png] [--width W] [--height H]\n";
    return 2;
}

}  // namespace

// Reads the piece and the saved settings, gathers them in one setup object and lets the registered
// level builder work from that. The configuration, the setup and the audio output are locals that
// the level reaches by pointer or reference, so they must stay in scope for as long as the level
// runs.
int main(int argc, char** argv) {
    Engine::AppOptions options;
    options.title = "Lumavell";
    std::filesystem::path midiPath = std::filesystem::path(LUMAVELL_PLANETBLUPI_DIR) / "music000.mid";
    std::filesystem::path soundFontPath = LUMAVELL_TIMGM6MB_SF2;
    std::string screenshot, keyboardKeys;
    bool autoplay = false;
    int frames = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) std::exit(Usage(argv[0]));
            return argv[++i];
        };
        // An argument without a leading dash is the MIDI file, and a later one replaces an earlier
        // one. An unknown option or an empty argument ends with the usage text.
        if (arg == "--autoplay") autoplay = true;
        else if (arg == "--sf2") soundFontPath = next();
        else if (arg == "--keyboard") keyboardKeys = next();
        else if (arg == "--headless") options.headless = true;
        else if (arg == "--frames") frames = std::atoi(next().c_str());
        else if (arg == "--screenshot") screenshot = next();
        else if (arg == "--width") options.width = std::atoi(next().c_str());
        else if (arg == "--height") options.height = std::atoi(next().c_str());
        else if (!arg.empty() && arg[0] != '-') midiPath = arg;
        else return Usage(argv[0]);
    }
    // At 60 steps a second this is ten seconds of play.
    if (options.headless && frames < 0) frames = 600;

    try {
        // Kept after parsing because the same bytes are hashed below.
        const std::vector<std::uint8_t> bytes = ReadBytes(midiPath);
        auto file = std::make_shared<Dozud::V3::MidiFile>(bytes);
        auto collection = std::make_shared<Dozud::V3::NoteSequenceCollection>(file);

        Storage::JsonStorage store(Engine::DataDirectory());
        store.Load();
        GameplayConfigProto config = store.Load<GameplayConfigProto>("V1_GAMEPLAY_CONFIG");
        // Keys from the command line replace the saved ones and also switch keyboard mode on, in
        // this run's copy of the configuration.
        if (!keyboardKeys.empty()) {
            config.keyboardMode = true;
            config.keyboardModeKeys = keyboardKeys;
        }
        const MidiSynthConfigsProto configs = store.Load<MidiSynthConfigsProto>("V1_MIDI_SYNTH_CONFIGS");

        GameplayLevelSetup setup;
        setup.collection = collection;
        // For songs/demo.mid the title is "demo" and the subtitle "songs".
        setup.title = midiPath.stem().string();
        setup.subtitle = midiPath.parent_path().filename().string();
        // The track configuration is looked up by a hash of the file's contents, so a renamed or
        // moved file still finds its own, while an edited one does not.
        setup.trackConfig = MidiSynthConfigProto::LoadOrCreateDefault(
            configs, *collection, Net::MiscHelper::GetBase64EncodedSha256Hash(std::span<const std::uint8_t>(bytes)));
        setup.gameplayConfig = &config;
        setup.autoplay = autoplay;

        // Declared first so it outlives the level, which swaps its callback out on the way down.
        std::unique_ptr<Engine::SdlAudioOutput> audio;
        Engine::Application app(options);
        if (!options.headless) {
            // A failure here is not fatal: the inner try turns a missing sound bank or audio
            // device into a warning, and the piece plays silently. setup.audio is assigned last,
            // once Open() has succeeded, so only the sound font has to be taken back.
            try {
                setup.soundFont = std::make_shared<Dozud::V3::Sf2File>(Dozud::V3::Sf2File::Load(soundFontPath));
                audio = std::make_unique<Engine::SdlAudioOutput>();
                audio->Open({.sampleRate = 48000, .bufferSize = 512});
                setup.audio = audio.get();
            } catch (const std::exception& e) {
                Systemf::Log::Warning(Systemf::Format("Playing without sound: {0}", e.what()));
                setup.soundFont.reset();
            }
        }
        // Loading the same level number again runs the builder below a second time with the same
        // setup.
        setup.onRestart = [&] { app.LoadLevel(GAMEPLAY_LEVEL); };
        setup.onStop = [&] { app.Quit(); };
        setup.onEnd = [](const Levels::Gameplay::PlayResult& result) {
            Systemf::Log::Info(Systemf::Format("score {0:N0}, accuracy {1:P}, max combo {2:N0}", result.score,
                                               result.accuracy, result.maxComboCount));
        };
        // setup is captured by reference, so the builder sees it as it stands when the level is
        // loaded; its callbacks have to be filled in before LoadLevel().
        app.RegisterLevel(GAMEPLAY_LEVEL, [&](Engine::Application& a) { Levels::Gameplay::BuildGameplayLevel(a, setup); });
        app.LoadLevel(GAMEPLAY_LEVEL);
        if (frames < 0) {
            app.Run();
        } else {
            for (int i = 0; i < frames && !app.QuitRequested(); ++i) app.Step(1.0f / 60);
            if (!screenshot.empty()) {
                app.SaveScreenshot(screenshot);
                Systemf::Log::Info("screenshot saved to " + screenshot);
            }
        }
        // Locals are destroyed in reverse order, so app goes before audio. With the callback
        // removed first, the output has nothing left to call in the level while that is being
        // taken down. audio is null in a headless run.
        if (audio) audio->SetCallback({});
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "lumavell-play: " << e.what() << "\n";
        return 1;
    }
}
