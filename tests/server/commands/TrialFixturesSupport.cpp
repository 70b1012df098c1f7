/*
 * Plays a MIDI file through the gameplay session with no sound and turns the final scores into a
 * trial record. The bytes become a parsed file, then a collection of note sequences, which the
 * default track choice splits into game and background parts. The session is configured, given its
 * sequences and started in that order, then stepped with a fixed frame time until it ends or the
 * requested stop comes. The piece paths and the file reader supply the input.
 */
#include "TrialFixtures.h"

#include <memory>
#include <random>

#include "gameplay/Autoplay.h"
#include "gameplay/GameplayConfigProto.h"
#include "gameplay/GameplaySession.h"
#include "gameplay/GameplaySettings.h"
#include "gameplay/MidiSynthConfig.h"
#include "music/MidiFile.h"
#include "music/NoteSequenceCollection.h"
#include "storage/MiscHelper.h"
#include "toolkit/FileRead.h"

namespace Lumavell::Server::Testing {

using namespace Levels::Gameplay;

namespace {

// Accepts every synth call and drops it; Process leaves the caller's buffer untouched.
class SilentSynth final : public Dozud::V3::IMidiSynth {
public:
    void NoteOff(int, std::uint8_t, std::uint8_t) override {}
    void NoteOn(int, std::uint8_t, std::uint8_t) override {}
    void Controller(int, std::uint8_t, std::uint8_t) override {}
    void ProgramChange(int, std::uint8_t) override {}
    void PitchBend(int, std::uint8_t, std::uint8_t) override {}
    void Reset() override {}
    void SetVolume(float) override {}
    void Process(std::span<float>) override {}
};

}  // namespace

std::vector<std::string> RealPiecePaths() {
    const std::string blupi = LUMAVELL_PLANETBLUPI_DIR;
    const std::string booster = LUMAVELL_PIANOBOOSTER_DIR;
    return {LUMAVELL_SOURCE_DIR "/resources/midi/test-piece.mid", blupi + "/music003.mid", blupi + "/music007.mid",
            booster + "/BeginnerCourse/04-ClairDeLaLune.mid", booster + "/BoosterMusic/04-FrereJacques.mid"};
}

std::string ReadPiece(const std::string& path) { return Systemf::ReadFileText(path, 64 << 20); }

Net::Trial AutoplayTrial(const std::string& midiBytes, float canvasWidth, float stopAfter) {
    auto file = std::make_shared<const Dozud::V3::MidiFile>(
        std::vector<std::uint8_t>(midiBytes.begin(), midiBytes.end()));
    const Dozud::V3::NoteSequenceCollection collection(file);
    const auto tracks = Storage::Protos::Json::V1::MidiSynthConfigProto::CreateDefault(collection);
    // These pointers lead into collection.sequences, so the collection has to outlive the session
    // that plays them.
    std::vector<const Sequence*> game, background;
    for (const auto& state : tracks.sequenceStateList) {
        const Sequence* sequence = &collection.sequences[static_cast<std::size_t>(state.sequenceIndex)];
        (state.shouldUseInGame ? game : background).push_back(sequence);
    }
    SilentSynth synth;
    IGameplayView view;
    GameplaySession::Options options;
    options.canvasWidth = canvasWidth;
    GameplaySession session(collection, synth, view, options);
    auto config = Storage::Protos::Json::V1::GameplayConfigProto::CreateDefault();
    // The fixed seed gives each run the same random numbers, which keeps trials of one piece
    // repeatable.
    std::mt19937 random(1);
    ApplyGameplayConfig(
        config, session.Manager(), session.Scoring(), [](std::string_view) { return true; }, random);
    session.SetSequences(game, background);
    session.Start();
    AutoplayPlayer autoplay(session.Manager(), session.Scoring());
    float time = 0;
    bool withdrew = false;
    // BeginFrame returning false ends the play with withdrew still false. Time is added before the
    // stop check, so stopAfter = 0 still plays one frame, and a negative stopAfter never
    // withdraws.
    while (session.BeginFrame(1.0f / 60)) {
        time += 1.0f / 60;
        autoplay.Play();
        session.EndFrame();
        if (stopAfter >= 0 && time >= stopAfter) {
            withdrew = true;
            break;
        }
    }
    const PlayResult result = session.Scoring().ReportScores(time, withdrew);
    Net::Trial trial;
    trial.withdrew = withdrew;
    trial.hash = Net::MiscHelper::GetHexEncodedMd5Hash(std::span<const std::uint8_t>(file->bytes));
    trial.score = result.score;
    trial.combo = result.maxComboCount;
    trial.accuracy = result.accuracy;
    // Seconds become whole milliseconds, with the fraction cut off: 2.5 s gives 2500.
    trial.duration = static_cast<std::int32_t>(time * 1000);
    trial.perfectCount = result.perfectCount;
    trial.greatCount = result.greatCount;
    trial.goodCount = result.goodCount;
    trial.badCount = result.badCount;
    trial.missCount = result.missCount;
    return trial;
}

}  // namespace Lumavell::Server::Testing
