/*
 * Assembles a play in an order where each step feeds the next: the checked settings shape the
 * synthesizer, the piece's hash selects the track configuration, the tracks fill the sequence
 * lists, and the session is built on all of these. The gameplay settings, device latency and skin
 * are then applied to it. Settings that fail their checks or cannot be applied become hints and
 * set settingsFailed, while missing records or a sequence index outside the piece throw. Start
 * comes afterwards and needs the finished session; it also decides whether the play may still be
 * uploaded.
 */
#include "gameplay/screens/PlayLoader.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/DataDirectory.h"
#include "engine/KeyCode.h"
#include "engine/Resources.h"
#include "gameplay/DefaultChart.h"
#include "gameplay/NothingToPlay.h"
#include "gameplay/screens/ScreenText.h"
#include "gameplay/screens/SoundFontResource.h"
#include "storage/MiscHelper.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::Gameplay {

using Storage::Protos::Json::V1::GameplayConfigProto;
using Storage::Protos::Json::V1::MidiSynthConfigProto;

namespace {

void LoadSound(LoadedPlay& play, const GameplayContext& ctx,
               const Storage::Protos::Json::V1::AppConfigProto& appConfig) {
    play.soundFont = LoadSoundFont(GAMEPLAY_SOUNDFONT_RESOURCE);
    // The synthesizer has to render at the rate the device plays, or pitch and tempo would shift.
    // The fallback serves both a missing output and one that reports no positive rate.
    int sampleRate = ctx.audioOutput != nullptr ? ctx.audioOutput->GetConfiguration().sampleRate
                                                : ctx.fallbackSampleRate;
    if (sampleRate <= 0) sampleRate = ctx.fallbackSampleRate;
    Dozud::V3::Sf2SynthOptions options;
    // Only the value 1 selects Standard; any other number gives AsDesigned.
    options.quality = appConfig.synthQuality == 1 ? Dozud::V3::Sf2Quality::Standard : Dozud::V3::Sf2Quality::AsDesigned;
    play.synth = std::make_unique<Dozud::V3::Sf2Synth>(play.soundFont, static_cast<float>(sampleRate),
                                                       appConfig.synthMaxVoices, options);
    play.synth->SetVolume(appConfig.synthVolume);
}

void LoadPiece(LoadedPlay& play, const GameplayContext& ctx) {
    play.midiFile = ctx.midiFile;
    if (!play.midiFile) {
        play.midiFile = std::make_shared<const Dozud::V3::MidiFile>(Engine::Resources::ReadBytes(ctx.testMidiPath));
    }
    play.sequenceCollection = ctx.noteSequenceCollection;
    // Compares the file pointers, not their contents: a collection handed in is kept only if it
    // was built from this very MidiFile object. Otherwise it is rebuilt, so the sequences and the
    // hash below always describe the same piece.
    if (!play.sequenceCollection || play.sequenceCollection->file != play.midiFile) {
        play.sequenceCollection = std::make_shared<const Dozud::V3::NoteSequenceCollection>(play.midiFile);
    }
    // Hashes the file's raw bytes; LoadTracks uses the result to find this piece's track
    // configuration, so it must be set before that.
    play.midiFileSha256Hash = Net::MiscHelper::GetBase64EncodedSha256Hash(
        std::span<const std::uint8_t>(play.midiFile->bytes));
}

// Who plays which sequence, and with which program.
void LoadTracks(LoadedPlay& play, const GameplayContext& ctx) {
    const Dozud::V3::NoteSequenceCollection& collection = *play.sequenceCollection;
    const bool performingMode = ctx.gameplayConfig->performingMode;
    play.synthConfig = MidiSynthConfigProto::LoadOrCreateDefault(*ctx.midiSynthConfigs, collection,
                                                                 play.midiFileSha256Hash);
    for (const auto& state : play.synthConfig.sequenceStateList) {
        play.synth->ProgramChange(state.channel, static_cast<std::uint8_t>(state.programOverride & 0xFF));
        // A stored configuration may not fit the piece, so the index is checked before it is used
        // below.
        if (state.sequenceIndex < 0 || state.sequenceIndex >= static_cast<std::int32_t>(collection.sequences.size())) {
            throw std::out_of_range(Systemf::Format("Track configuration names sequence {0} of {1}",
                                                    state.sequenceIndex, collection.sequences.size()));
        }
        // Points into the shared collection, which LoadedPlay keeps alive, so the pointers stay
        // valid when the play is moved.
        const Sequence* sequence = &collection.sequences[static_cast<std::size_t>(state.sequenceIndex)];
        if (state.shouldUseInGame) play.gameSequences.push_back(sequence);
        // A sequence can land in both lists. An unmuted game sequence also sounds in the
        // background unless performingMode is on, when the player alone is to sound it; a muted
        // one is still played by the player but never added here.
        if (!state.isMuted && (!state.shouldUseInGame || !performingMode)) play.backgroundSequences.push_back(sequence);
    }
    // Set after the loop so that the programs chosen above take effect first; from here on,
    // program changes in the piece do not replace them.
    play.synth->ignoreProgramChange = true;
}

// The settings were checked when they were read, but a page or a caller may
// have changed them since: a play never runs on values it cannot use. The app
// settings are borrowed read-only, so the play uses a checked copy.
Storage::Protos::Json::V1::AppConfigProto CheckSettings(LoadedPlay& play, const GameplayContext& ctx) {
    Storage::Protos::Json::V1::AppConfigProto appConfig = *ctx.appConfig;
    // Gameplay hints come before app hints, as the list is evaluated left to right. The loop
    // variable is a copy because the elements of an initializer list are const and their strings
    // could not be moved out.
    for (std::vector<std::string> checked : {ValidateSettings(*ctx.gameplayConfig), ValidateSettings(appConfig)}) {
        for (std::string& hint : checked) {
            // Logged before the move below, which leaves the string's content unspecified.
            Systemf::Log::Warning("Settings: " + hint);
            play.hints.push_back(std::move(hint));
            play.settingsFailed = true;
        }
    }
    return appConfig;
}

// The settings record into the manager and scoring; a record that cannot be
// applied leaves the play on the defaults.
void ApplySettings(LoadedPlay& play, GameplayConfigProto& config, std::mt19937& random) {
    auto isKnownKey = [](std::string_view name) { return Engine::KeyCodeFromName(name).has_value(); };
    GameplaySession& session = *play.session;
    try {
        // If anything here throws, the handler applies a fresh default record over whatever was
        // already set. That record is local, so the player's own is not replaced by it. The second
        // attempt is unguarded: an exception from it ends the loading.
        play.applied = ApplyGameplayConfig(config, session.Manager(), session.Scoring(), isKnownKey, random,
                                           PlainScreenText);
        play.sparks = JudgmentSparksOf(config);
    } catch (const std::exception& e) {
        Systemf::Log::Error(std::string("Gameplay settings could not be applied: ") + e.what());
        play.hints.push_back(PlainScreenText("Gameplay settings could not be applied; playing with the defaults"));
        play.settingsFailed = true;
        GameplayConfigProto defaults = GameplayConfigProto::CreateDefault();
        play.applied = ApplyGameplayConfig(defaults, session.Manager(), session.Scoring(), isKnownKey, random,
                                           PlainScreenText);
        play.sparks = JudgmentSparksOf(defaults);
    }
    // These hints are only shown; unlike those from CheckSettings they do not set settingsFailed.
    for (const std::string& hint : play.applied.hints) play.hints.push_back(hint);
}

}  // namespace

LoadedPlay LoadPlay(const GameplayContext& ctx, IGameplayView& view, Engine::Vec2 canvas, float endDelayBeats,
                    std::mt19937& random) {
    // Comes first because the steps below dereference all three records without checking again.
    if (ctx.gameplayConfig == nullptr || ctx.midiSynthConfigs == nullptr || ctx.appConfig == nullptr) {
        throw std::invalid_argument("The gameplay level needs the settings records");
    }
    LoadedPlay play;
    const Storage::Protos::Json::V1::AppConfigProto appConfig = CheckSettings(play, ctx);
    LoadSound(play, ctx, appConfig);
    LoadPiece(play, ctx);
    LoadTracks(play, ctx);
    // Needs the game sequences, so it has to follow LoadTracks. A reason does not stop the
    // loading; it is left for the caller to act on.
    play.nothingToPlay = NothingToPlayReason(*play.sequenceCollection, play.gameSequences, PlainScreenText);
    // The speed is fixed for the play.
    play.playbackSpeed = ctx.gameplayConfig->playbackSpeed;

    GameplaySession::Options options;
    options.canvasWidth = canvas.x;
    options.canvasHeight = canvas.y;
    options.playbackSpeed = play.playbackSpeed;
    options.endDelayBeats = endDelayBeats;
    // The session works on the synthesizer and collection owned by `play`. They live on the heap,
    // so their addresses hold when `play` is returned, and LoadedPlay declares them before the
    // session so that they are destroyed after it.
    play.session = std::make_unique<GameplaySession>(*play.sequenceCollection, *play.synth, view, options);
    play.session->SetSequences(play.gameSequences, play.backgroundSequences);
    play.manager = &play.session->Manager();
    // When this is skipped, `applied` keeps its initial values and `sparks` stays empty, though
    // the speed above still comes from the record.
    if (ctx.shouldLoadGameplayConfig) ApplySettings(play, *ctx.gameplayConfig, random);
    // The sound leaves the device this late: blocks and judging follow what is heard.
    const double deviceLatency = ctx.audioOutput != nullptr ? ctx.audioOutput->OutputLatencySeconds() : 0.0;
    play.session->Manager().latency.deviceOutputSeconds = static_cast<float>(deviceLatency);

    // The skin, before the manager spawns anything.
    const std::string skinName = play.applied.skinName.empty() ? std::string(BUILTIN_BLOCK_SKIN_NAME)
                                                               : play.applied.skinName;
    play.skin = LoadBlockSkin(play.applied.loadCustomSkin, skinName, Engine::DataDirectory(),
                              play.applied.customSkinFilterMode, play.hints);
    return play;
}

void LoadedPlay::Start(bool withAutoplay) {
    // Has to run first: the chart that is compared and the lanes that are copied below are read
    // from the manager after it.
    session->Start();
    OneOnlyGameplayManagerV2& concrete = session->Manager();
    if (withAutoplay) autoplay = std::make_unique<AutoplayPlayer>(concrete, session->Scoring());
    // The upload flag is only ever cleared here, never set, so a play already barred from upload
    // stays barred.
    if (settingsFailed) session->Scoring().shouldUploadTrial = false;
    // The service checks a trial against the default chart and refuses any
    // other; such a play is kept on the device and not sent.
    if (session->Scoring().shouldUploadTrial) {
        // Worked out only while an upload is still possible. The match is on the charts' counts,
        // and equality with any one of the default charts is enough.
        const std::vector<ChartCounts> ranked = DefaultCharts(*sequenceCollection);
        if (std::find(ranked.begin(), ranked.end(), CountsOf(concrete.Chart())) == ranked.end()) {
            session->Scoring().shouldUploadTrial = false;
            Systemf::Log::Info("This play is not uploaded: the service ranks plays of the default chart only");
        }
    }
    const std::span<const float> laneX = concrete.LaneX();
    // Copies the positions, so the layout does not depend on the manager's storage behind the
    // span.
    lanes.laneX.assign(laneX.begin(), laneX.end());
    lanes.judgeHeight = concrete.judgeHeight;
    lanes.judgeThickness = concrete.judgeThickness;
    lanes.blockWidth = concrete.blockWidth;
    lanes.blockScaling = concrete.blockScaling;
}

}  // namespace Lumavell::Levels::Gameplay
