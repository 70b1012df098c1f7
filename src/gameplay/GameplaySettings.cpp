/*
 * Turns the settings record into the values one play runs with. The difficulty preset is written
 * into the record first, so every later read takes what it left there. The manager, its generator
 * and scoring are then filled from the record, while speed, skin, key lanes and hints go back to
 * the caller. In keyboard mode the key text decides the lane count, with two fallbacks: the
 * default keys, then play without the keyboard. All of this has to happen before the session's
 * Start.
 */
#include "gameplay/GameplaySettings.h"

#include <algorithm>

#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::Gameplay {

using Storage::QuotedSetting;
using Storage::Protos::Json::V1::ApplyDifficultyPreset;
using Storage::Protos::Json::V1::GameplayConfigProto;
using Storage::Protos::Json::V1::MAX_PLAY_LANE_COUNT;

// Names are matched exactly as written, without trimming, so a space after a comma becomes part of
// the name. With A and S known, "A,,S,A" gives A, S: the empty piece and the repeat are dropped,
// and the lanes later follow this order.
std::vector<std::string> ParseKeyboardKeys(std::string_view keyText, const KeyNameCheck& isKnownKey) {
    std::vector<std::string> keys;
    std::size_t begin = 0;
    while (begin <= keyText.size()) {
        // After the last comma find returns npos, which min turns into the text's length; the last
        // piece then runs to the end and begin becomes one past the length, which ends the loop.
        const std::size_t comma = std::min(keyText.find(',', begin), keyText.size());
        const std::string_view piece = keyText.substr(begin, comma - begin);
        // A key named twice keeps its first lane: a lane without a key of its
        // own could never be played.
        if (!piece.empty() && isKnownKey(piece) && std::find(keys.begin(), keys.end(), piece) == keys.end()) {
            keys.emplace_back(piece);
        }
        begin = comma + 1;
    }
    return keys;
}

AppliedGameplaySettings ApplyGameplayConfig(GameplayConfigProto& config, OneOnlyGameplayManagerV2& manager,
                                            ScoringManager& scoring, const KeyNameCheck& isKnownKey,
                                            std::mt19937& random, const PlayerText& text) {
    AppliedGameplaySettings applied;
    ApplyDifficultyPreset(config);
    applied.playbackSpeed = config.playbackSpeed;

    if (config.useRandomColor) {
        std::uniform_real_distribution<float> hue(0.0f, 1.0f);
        if (config.useOneColor) {
            manager.instantColor = manager.shortColor = ColorFromHue(hue(random));
        } else {
            manager.instantColor = ColorFromHue(hue(random));
            manager.shortColor = ColorFromHue(hue(random));
            manager.longColor = ColorFromHue(hue(random));
        }
    } else {
        // A colour text that does not parse leaves the manager's current colour in place.
        if (auto color = ParseHtmlColor(config.instantBlockColor)) manager.instantColor = *color;
        if (auto color = ParseHtmlColor(config.shortBlockColor)) manager.shortColor = *color;
        if (auto color = ParseHtmlColor(config.longBlockColor)) manager.longColor = *color;
    }

    applied.loadCustomSkin = config.useCustomBlockSkin;
    applied.skinName = config.blockSkinPreset;
    applied.customSkinFilterMode = config.customBlockSkinFilterMode;

    float touchMoveVelocity = config.maxTouchMoveSpeed;
    applied.keyboardMode = config.keyboardMode;
    if (config.keyboardMode) {
        std::vector<std::string> keys = ParseKeyboardKeys(config.keyboardModeKeys, isKnownKey);
        // The lane layout needs two lanes at least, and lanes narrow enough to
        // hold a block at most.
        const auto maxKeys = static_cast<std::size_t>(MAX_PLAY_LANE_COUNT);
        // A list outside the range is replaced as a whole, not shortened or filled up: a single
        // known key gives way to the defaults too.
        if (keys.size() < 2 || keys.size() > maxKeys) {
            const std::string defaults = GameplayConfigProto::CreateDefault().keyboardModeKeys;
            // Logged as written, shown in the display language.
            auto hint = [&](const PlayerText& shown) {
                return keys.size() < 2
                           ? Systemf::Format(
                                 ShownText(shown,
                                           "Fewer than two known keys in {0}: playing with the default keys {1}"),
                                 QuotedSetting(config.keyboardModeKeys), defaults)
                           : Systemf::Format(
                                 ShownText(shown,
                                           "{0} keys in {1}, more than {2} lanes: playing with the default keys {3}"),
                                 keys.size(), QuotedSetting(config.keyboardModeKeys), maxKeys, defaults);
            };
            // Both messages are built before keys is replaced, because hint reads its size by
            // reference to choose the wording and print the count.
            Systemf::Log::Warning(hint({}));
            applied.hints.push_back(hint(text));
            keys = ParseKeyboardKeys(defaults, isKnownKey);
        }
        // The default keys pass the same isKnownKey check, so they too can come out short; the
        // else branch covers that case.
        if (keys.size() >= 2) {
            for (std::size_t k = 0; k < keys.size(); ++k) {
                const auto lane = static_cast<std::int32_t>(k);
                applied.keyLanes.push_back({keys[k], lane, KEYBOARD_TOUCH_ID_START + lane});
            }
            manager.laneCount = static_cast<std::int32_t>(keys.size());
            // For the generator only: the saved settings keep the player's speed.
            touchMoveVelocity = KEYBOARD_TOUCH_MOVE_VELOCITY;
        } else {
            // Only the result is switched off; the record keeps its keyboardMode, and
            // touchMoveVelocity stays at the record's speed.
            applied.keyboardMode = false;
            manager.laneCount = std::max(config.laneCount, 2);
        }
    } else {
        manager.laneCount = std::max(config.laneCount, 2);
    }

    manager.blockWidth = config.blockSize;
    manager.blockJudgingWidth = config.blockJudgingWidth;
    manager.judgeHeight = config.judgeLinePosition;
    manager.judgeThickness = config.judgeLineThickness;
    manager.cacheBeats = config.cacheTime;
    manager.cacheEsType = config.cacheEasingType;
    // The session's Start adds this to its end delay: with 4 grace beats, a delay of 2 and 480
    // ticks per beat, the end tick lies 2880 ticks after the last note's end.
    manager.graceBeats = config.graceTime;
    manager.graceEsType = config.graceEasingType;
    manager.generateShortConnect = config.generateShortConnect;
    manager.generateInstantConnect = config.generateInstantConnect;
    manager.maxInstantConnectSeconds = config.instantConnectMaxTime;
    manager.judgeTimeOffset = config.judgeTimeOffset;
    manager.latency.calibratedSeconds = config.audioLatencyOffset;

    SingleLaneBlockGenerator& generator = manager.generator;
    generator.instantBlockSeconds = config.instantBlockMaxTime;
    generator.shortBlockSeconds = config.shortBlockMaxTime;
    generator.maxTouchCount = std::max(config.maxSimultaneousBlocks, 2);
    generator.minTapInterval = config.minTapInterval;
    generator.cooldownSeconds = config.minCooldownTime;
    generator.maxTouchMoveVelocity = touchMoveVelocity;
    generator.blockCoalesceSeconds = config.maxBlockCoalesceTime;

    scoring.LoadGameplayConfig(config);
    return applied;
}

}  // namespace Lumavell::Levels::Gameplay
