#include "app/GameLevels.h"

#include "gameplay/screens/GameplayLevelScheduler.h"
#include "gameplay/screens/GameplayResultLevelScheduler.h"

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
    ctx.audioOutput = audio;
    ctx.lastResult = lastResult;
    ctx.reportScores = [this](const Gameplay::PlayResult& result) {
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
        if (!result.withdrew) {
            playEnded = true;
            if (onPlayEnded) onPlayEnded(result);
        }
        // No trial upload without the on-line service; autoplay never uploads.
    };
    ctx.setAvatarSprite = [this](std::shared_ptr<Engine::Texture> sprite) {
        scheduler.avatarSprite = std::move(sprite);
    };
    return ctx;
}

void GameLevels::Register(Engine::Application& app) {
    Gameplay::GameplayLevelScheduler::Register(app, [this] { return MakeContext(); });
    GameplayResultLevelScheduler::Register(app, [this] { return MakeContext(); });
}

}  // namespace Lumavell::Levels
