#pragma once
// The gameplay level: one play of a piece in the engine's scene, with sound.
// It drives a GameplaySession each frame (time, background notes, blocks,
// touches and keys, misses) and draws what the session's manager and scoring
// say: lanes, falling blocks and connectors, the judge line, lane flashes,
// sparks, score, combo, judgment, accuracy and the progress bar. A short
// ready count precedes the play; Escape pauses and resumes; at the end the
// results are shown and handed to `onEnd`.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/AudioOutput.h"
#include "gameplay/GameplayConfigProto.h"
#include "gameplay/Scoring.h"
#include "music/MidiFile.h"
#include "music/NoteSequenceCollection.h"
#include "synth/MidiSynthConfig.h"
#include "synth/Sf2File.h"

namespace Lumavell::Levels::Gameplay {

struct GameplayLevelSetup {
    std::shared_ptr<const Dozud::V3::NoteSequenceCollection> collection;  // with its file
    std::string title, subtitle;
    // Which sequences the player plays and which sound by themselves.
    Storage::Protos::Json::V1::MidiSynthConfigProto trackConfig;
    // The live settings; the difficulty preset is written into it at start.
    Storage::Protos::Json::V1::GameplayConfigProto* gameplayConfig = nullptr;
    bool autoplay = false;
    // Silent when null.
    std::shared_ptr<const Dozud::V3::Sf2File> soundFont;
    Engine::AudioOutput* audio = nullptr;
    int synthVoices = 128;
    float synthVolume = 0;  // decibels
    std::function<void(const PlayResult&)> onEnd;
    std::function<void()> onRestart;
    std::function<void()> onStop;
};

// Builds the level under the application's scene; register it with
//   app.RegisterLevel(n, [&](Engine::Application& a) { BuildGameplayLevel(a, setup); });
// The setup must outlive the level.
void BuildGameplayLevel(Engine::Application& app, GameplayLevelSetup& setup);

}  // namespace Lumavell::Levels::Gameplay
