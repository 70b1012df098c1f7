#pragma once
// What the gameplay and result levels take from the application state. The
// application state itself lives above this subsystem, so the program fills
// one of these from it each time it builds a level; tests fill their own.
// Records are borrowed and edited in place: the configuration page writes the
// live gameplay settings, which the program saves with the others.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/AudioOutput.h"
#include "engine/Texture.h"
#include "gameplay/GameplayConfigProto.h"
#include "gameplay/MidiSynthConfig.h"
#include "gameplay/Scoring.h"
#include "music/MidiFile.h"
#include "music/NoteSequenceCollection.h"
#include "storage/AppConfigProto.h"

namespace Lumavell::Levels::Gameplay {

struct GameplayContext {
    // Level numbers, as the application registers them.
    int songSelectLevel = 1;
    int gameplayLevel = 2;
    int resultLevel = 3;

    Storage::Protos::Json::V1::GameplayConfigProto* gameplayConfig = nullptr;
    Storage::Protos::Json::V1::MidiSynthConfigsProto* midiSynthConfigs = nullptr;
    const Storage::Protos::Json::V1::AppConfigProto* appConfig = nullptr;

    // The chosen piece; none plays the test piece.
    std::shared_ptr<const Dozud::V3::MidiFile> midiFile;
    std::shared_ptr<const Dozud::V3::NoteSequenceCollection> noteSequenceCollection;
    std::string title;
    std::string subtitle;
    std::shared_ptr<Engine::Texture> backgroundTexture;
    // MIDI resource played when no piece is chosen.
    std::string testMidiPath = "midi/test-piece";

    // The built-in player hits every block; such a play is never uploaded.
    bool autoplay = false;
    // Apply the gameplay settings at start.
    bool shouldLoadGameplayConfig = true;

    // The output the level's synthesizer renders into; none plays silently
    // at the rate below.
    Engine::AudioOutput* audioOutput = nullptr;
    int fallbackSampleRate = 44100;

    // The results of a play that ended, restarted or stopped, for the
    // application state (and the upload, once there is one).
    std::function<void(const PlayResult&)> reportScores;

    // The result screen's Next and Random: each makes the catalogue's next
    // (after the piece just played) or a random arrangement the chosen piece
    // and answers true, or answers false when there is none it can play; it
    // may throw with a text for the player when the arrangement cannot be
    // read. Unset when the piece just played is not in the catalogue (a file
    // played by name, the test piece): the result screen then hides them.
    std::function<bool()> chooseNextPiece;
    std::function<bool()> chooseRandomPiece;

    // After Next or Random chose a piece: fetches its cover into the
    // application state and calls `done` on the main thread with it, or with
    // none when the piece has none or it cannot be had (the old piece's cover
    // is gone either way). Unset: the new piece plays without a cover.
    std::function<void(std::function<void(std::shared_ptr<Engine::Texture>)> done)> loadChosenCover;

    // Love and votes on the piece just played, for the service. Unset when
    // there is no service or the piece is none of its pieces (a file of the
    // player's own, the test piece): the result screen then hides the buttons.
    // sendFeedback asks for ClAppMidiAction(hash of the played file, action, value)
    // and calls `done` on the main thread with the service's error text, or
    // none when it took it.
    using FeedbackDone = std::function<void(std::optional<std::string> error)>;
    std::function<void(const std::string& action, std::int32_t value, FeedbackDone done)> sendFeedback;
    // Whether a player is logged in: the service takes love and votes only from one.
    std::function<bool()> feedbackLoggedIn;

    // The last play's results and the picture of its grade, for the result screen.
    PlayResult lastResult;
    std::function<void(std::shared_ptr<Engine::Texture>)> setAvatarSprite;
};

}  // namespace Lumavell::Levels::Gameplay
