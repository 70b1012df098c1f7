#pragma once
// Loads what one play needs from the level's context: the SoundFont and a
// synthesizer at the output's rate, the piece and its note sequences, the
// track configuration (who plays which sequence, with which program), the
// session with the gameplay settings applied, and the block skin. Start then
// generates the chart and lays out the lanes. The level only orchestrates
// what this returns.

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "gameplay/Autoplay.h"
#include "gameplay/GameplaySession.h"
#include "gameplay/GameplaySettings.h"
#include "gameplay/GameplayView.h"
#include "gameplay/IGameplayManager.h"
#include "gameplay/MidiSynthConfig.h"
#include "gameplay/screens/BlockSkin.h"
#include "gameplay/screens/GameplayContext.h"
#include "gameplay/screens/Playfield.h"
#include "gameplay/screens/SparkEffects.h"
#include "music/MidiFile.h"
#include "music/NoteSequenceCollection.h"
#include "synth/Sf2Synth.h"

namespace Lumavell::Levels::Gameplay {

struct LoadedPlay {
    std::shared_ptr<const Dozud::V3::Sf2File> soundFont;
    std::unique_ptr<Dozud::V3::Sf2Synth> synth;
    std::shared_ptr<const Dozud::V3::MidiFile> midiFile;
    std::shared_ptr<const Dozud::V3::NoteSequenceCollection> sequenceCollection;
    std::string midiFileSha256Hash;
    Storage::Protos::Json::V1::MidiSynthConfigProto synthConfig;
    std::vector<const Sequence*> gameSequences;
    std::vector<const Sequence*> backgroundSequences;
    std::unique_ptr<GameplaySession> session;
    std::unique_ptr<AutoplayPlayer> autoplay;
    // The manager of `session`, as the level drives it.
    IGameplayManager* manager = nullptr;

    AppliedGameplaySettings applied;
    // The effects of the settings that were applied; none when the level
    // applies no settings.
    std::optional<JudgmentSparks> sparks;
    BlockSkinImages skin;
    float playbackSpeed = 1;
    // The settings could not be used as they are: the play is not uploaded.
    bool settingsFailed = false;
    // For the player, in the order they arose.
    std::vector<std::string> hints;
    // Why the player's tracks give no block (NothingToPlayReason); empty
    // when there is something to play.
    std::string nothingToPlay;
    // Known once started.
    LaneLayout lanes;

    // Generates the chart, sets the clock before its first tick and lays out
    // the lanes; with `withAutoplay` the built-in player takes the touches.
    void Start(bool withAutoplay);
};

// Throws (std::invalid_argument, std::out_of_range, or what reading the files
// throws) when the context lacks its records or they do not fit the piece.
// `view` receives the play's events and outlives it.
LoadedPlay LoadPlay(const GameplayContext& ctx, IGameplayView& view, Engine::Vec2 canvas, float endDelayBeats,
                    std::mt19937& random);

}  // namespace Lumavell::Levels::Gameplay
