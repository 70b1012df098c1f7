/*
 * Builds the context through which the gameplay and result levels reach the application state.
 * Both levels get it from the same method, so what a play reports into the scheduler and
 * lastResult is there when a later context is made. Settings are passed as pointers to the live
 * records, while the chosen piece is taken as it stands at that moment. Actions the current piece
 * or services cannot support are left unset.
 */
#include "app/GameLevels.h"

#include <exception>
#include <optional>
#include <string>

#include "app/CataloguePiece.h"
#include "app/TrialOfPlay.h"
#include "gameplay/screens/GameplayLevelScheduler.h"
#include "gameplay/screens/GameplayResultLevelScheduler.h"
#include "net/ServiceCalls.h"
#include "storage/MiscHelper.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels {

Gameplay::GameplayContext GameLevels::MakeContext() {
    Gameplay::GameplayContext ctx;
    ctx.songSelectLevel = GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX;
    ctx.gameplayLevel = GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX;
    ctx.resultLevel = GameScheduler::GAMEPLAY_RESULT_LEVEL_BUILD_INDEX;
    ctx.gameplayConfig = &scheduler.gameplayConfig;
    ctx.midiSynthConfigs = &scheduler.midiSynthConfigs;
    ctx.appConfig = &scheduler.appConfig;
    ctx.midiFile = scheduler.midiFile;
    ctx.noteSequenceCollection = scheduler.noteSequenceCollection;
    ctx.title = scheduler.title;
    ctx.subtitle = scheduler.subtitle;
    ctx.backgroundTexture = scheduler.backgroundTexture;
    ctx.autoplay = autoplay;
    // A device that refused its configuration plays nothing: the levels play silently.
    ctx.audioOutput = audio != nullptr && audio->IsOpen() ? audio : nullptr;
    ctx.lastResult = lastResult;
    // The file is held by the callback itself, so the trial describes the piece that was played
    // even if the scheduler has moved to another one.
    ctx.reportScores = [this, midiFile = scheduler.midiFile](const Gameplay::PlayResult& result) {
        lastResult = result;
        GameScheduler& s = scheduler;
        s.perfectCount = result.perfectCount;
        s.greatCount = result.greatCount;
        s.goodCount = result.goodCount;
        s.badCount = result.badCount;
        s.missCount = result.missCount;
        s.score = result.score;
        s.accuracy = result.accuracy;
        s.maxComboCount = result.maxComboCount;
        s.earlyCount = result.earlyCount;
        s.lateCount = result.lateCount;
        s.offsetAverage = result.offsetAverage;
        s.offsetStd = result.offsetStd;
        if (outbox != nullptr) {
            // Not each result gives a trial; without one nothing is added to the outbox.
            if (const std::optional<Net::Trial> trial = TrialOfPlay(result, midiFile.get())) {
                // A failure to store the trial is logged and goes no further, so the play is still
                // marked as ended and announced below.
                try {
                    outbox->Add(*trial);
                } catch (const std::exception& e) {
                    Systemf::Log::Error(std::string("The play could not be kept for upload: ") + e.what());
                }
            }
        }
        // A withdrawn play has its counts stored above like any other, but it does not count as
        // ended and is not announced.
        if (!result.withdrew) {
            playEnded = true;
            if (onPlayEnded) onPlayEnded(result);
        }
    };
    // Only a play of a catalogue piece has a next one; an empty catalogue has
    // neither a next nor a random one.
    const std::optional<SongSelect::CatalogueMidi> played = catalogue != nullptr
                                                                ? catalogue->QueryMidiById(scheduler.midiId)
                                                                : std::nullopt;
    if (played) {
        ctx.chooseNextPiece = [this] { return ChooseNextCataloguePiece(scheduler, *catalogue); };
        ctx.chooseRandomPiece = [this] {
            // Nothing is chosen when the catalogue has no piece to offer, and false tells the
            // caller so. An unreadable file throws from here, unlike in chooseNextPiece, which
            // passes over it.
            const auto midi = catalogue->QueryRandomMidi();
            if (midi) ChooseCataloguePiece(scheduler, *catalogue, *midi);
            return midi.has_value();
        };
        ctx.loadChosenCover = [this](std::function<void(std::shared_ptr<Engine::Texture>)> done) {
            LoadChosenPieceCover(scheduler, *catalogue, std::move(done));
        };
    }
    // Love and votes go to the service for the catalogue's pieces, which are
    // its own: it knows a file of the player's own only by chance, and the
    // test piece not at all.
    const bool ownFile =
        played && ((!catalogue->LocalMidiSongId().empty() && played->songId == catalogue->LocalMidiSongId()) ||
                   catalogue->QueryMidiDetailById(played->id).value_or(SongSelect::CatalogueMidiDetail{}).localFile);
    if (played && !ownFile && scheduler.midiFile && scheduler.serviceCalls != nullptr) {
        // The hash is taken once, when the context is made, so feedback stays tied to this piece
        // after another is chosen.
        ctx.sendFeedback = [this, hash = Net::MiscHelper::GetHexEncodedMd5Hash(std::span<const std::uint8_t>(
                                      scheduler.midiFile->bytes))](const std::string& action, std::int32_t value,
                                                                   Gameplay::GameplayContext::FeedbackDone done) {
            // Read again at each use, since the pointer becomes null when the services end. The
            // caller then gets an error at once instead of no answer.
            Net::ServiceCalls* calls = scheduler.serviceCalls;
            if (calls == nullptr) return done(std::string(Net::NOT_AVAILABLE));
            // Answered on a network thread; the screen hears of it on the main thread.
            calls->ClAppMidiAction(
                hash, action, value,
                [&game = scheduler, done = std::move(done)](std::optional<std::string> error, Jsonf::Value) {
                    game.ExecuteOnMain([done, error = std::move(error)] { done(error); });
                });
        };
        // Asked at each call, so a login or logout while the screen is open counts.
        ctx.feedbackLoggedIn = [this] { return !scheduler.userObj.IsNull(); };
    }
    ctx.setAvatarSprite = [this](std::shared_ptr<Engine::Texture> sprite) {
        scheduler.avatarSprite = std::move(sprite);
    };
    return ctx;
}

void GameLevels::Register(Engine::Application& app) {
    // The levels get a function, not a finished context, so the state is read when they call it
    // and not at registration.
    Gameplay::GameplayLevelScheduler::Register(app, [this] { return MakeContext(); });
    GameplayResultLevelScheduler::Register(app, [this] { return MakeContext(); });
}

}  // namespace Lumavell::Levels
