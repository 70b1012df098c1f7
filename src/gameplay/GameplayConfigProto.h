#pragma once
// Every setting that shapes a play, saved under "V1_GAMEPLAY_CONFIG".
// Chart-shaping times are in the notes' nominal seconds (two beats per
// second); the judge offset and windows are seconds at the piece's tempo.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/JsonMembers.h"
#include "storage/SettingRanges.h"

namespace Lumavell::Storage::Protos::Json::V1 {

struct GameplayConfigProto {
    // The misspelling is the stored name and a display text.
    enum class DifficaultyPresetEnum : std::int32_t {
        BEGINNER = 0,
        EASY = 1,
        NORMAL = 2,
        HARD = 3,
        LUNATIC = 4,
        CUSTOM = 5
    };
    enum class LayoutPresetEnum : std::int32_t { ONE_ONLY = 0, SCANNING_LINE = 6 };
    enum class CustomBlockSkinFilterModeEnum : std::int32_t { NEAREST = 0, BILINEAR = 1 };

    DifficaultyPresetEnum difficultyPreset = DifficaultyPresetEnum::BEGINNER;
    LayoutPresetEnum layoutPreset = LayoutPresetEnum::ONE_ONLY;
    bool performingMode = false;
    bool useRandomColor = true;
    bool useOneColor = false;
    std::string instantBlockColor = "#ff0000";
    std::string shortBlockColor = "#ff0000";
    std::string longBlockColor = "#ff0000";
    bool useCustomBlockSkin = false;
    CustomBlockSkinFilterModeEnum customBlockSkinFilterMode = CustomBlockSkinFilterModeEnum::NEAREST;
    std::string blockSkinPreset = "Squre45";
    bool keyboardMode = false;
    std::string keyboardModeKeys = "S,D,F,J,K,L";
    std::int32_t laneCount = 12;
    float blockSize = 120;
    float blockJudgingWidth = 200;
    float judgeLinePosition = 60;
    float judgeLineThickness = 2;
    float playbackSpeed = 1;
    float cacheTime = 2;
    std::int32_t cacheEasingType = 10;  // QuadOut
    float graceTime = 1;
    std::int32_t graceEasingType = 9;  // QuadIn
    float instantBlockMaxTime = 0.2f;
    float shortBlockMaxTime = 1;
    std::int32_t maxSimultaneousBlocks = 2;
    float minTapInterval = 0.2f;
    float minCooldownTime = 1.5f;
    float maxTouchMoveSpeed = 400;
    float maxBlockCoalesceTime = 2;
    bool generateShortConnect = false;
    bool generateInstantConnect = true;
    float instantConnectMaxTime = 1;
    float judgeTimeOffset = 0;
    float perfectTime = 0.05f;
    float greatTime = 0.15f;
    float goodTime = 0.2f;
    float badTime = 0.5f;
    std::string perfectSparkPreset = "StylizedExplosionPack1/explosion_stylized_large_darkFire";
    float perfectSparkScaling = 50;
    std::string greatSparkPreset = "StylizedExplosionPack1/explosion_stylized_medium_originalFire";
    float greatSparkScaling = 50;
    std::string goodSparkPreset = "StylizedExplosionPack1/explosion_stylized_medium_wildFire";
    float goodSparkScaling = 50;
    std::string badSparkPreset = "StylizedExplosionPack1/explosion_stylized_small_demonFire";
    float badSparkScaling = 50;
    // Seconds the sound reaches the player later than the audio device
    // reports, measured on the calibration page. Judging and block positions
    // both follow the heard time (device latency plus this).
    float audioLatencyOffset = 0;

    JSONF_MEMBERS(GameplayConfigProto, difficultyPreset, layoutPreset, performingMode, useRandomColor, useOneColor,
                  instantBlockColor, shortBlockColor, longBlockColor, useCustomBlockSkin, customBlockSkinFilterMode,
                  blockSkinPreset, keyboardMode, keyboardModeKeys, laneCount, blockSize, blockJudgingWidth,
                  judgeLinePosition, judgeLineThickness, playbackSpeed, cacheTime, cacheEasingType, graceTime,
                  graceEasingType, instantBlockMaxTime, shortBlockMaxTime, maxSimultaneousBlocks, minTapInterval,
                  minCooldownTime, maxTouchMoveSpeed, maxBlockCoalesceTime, generateShortConnect,
                  generateInstantConnect, instantConnectMaxTime, judgeTimeOffset, perfectTime, greatTime, goodTime,
                  badTime, perfectSparkPreset, perfectSparkScaling, greatSparkPreset, greatSparkScaling,
                  goodSparkPreset, goodSparkScaling, badSparkPreset, badSparkScaling, audioLatencyOffset)

    static GameplayConfigProto CreateDefault() { return {}; }

    // The ranges of the numeric members, for the checks and the settings page.
    static std::span<const SettingRange<GameplayConfigProto>> Ranges();
};

// The most lanes a play lays out, by count or by keys; 0 and 1 play as 2.
inline constexpr std::int32_t MAX_PLAY_LANE_COUNT = 48;
// Longer key texts are no list of keys a keyboard has.
inline constexpr std::size_t MAX_KEYBOARD_KEYS_LENGTH = 256;

// Puts every member that cannot be played back to its default (a speed at
// which time never moves, a look-ahead that never ends, judge windows that
// judge nothing, a preset the game does not have) and returns one hint for
// each. The four judge windows must also keep their order (Perfect within
// Great within Good within Bad), or all four go back to the defaults.
std::vector<std::string> ValidateSettings(GameplayConfigProto& config);

JSONF_ENUM(GameplayConfigProto::DifficaultyPresetEnum, BEGINNER, EASY, NORMAL, HARD, LUNATIC, CUSTOM)
JSONF_ENUM(GameplayConfigProto::LayoutPresetEnum, ONE_ONLY, SCANNING_LINE)
JSONF_ENUM(GameplayConfigProto::CustomBlockSkinFilterModeEnum, NEAREST, BILINEAR)

// The member name of a preset, shown on the ready and result screens.
std::string_view ToString(GameplayConfigProto::DifficaultyPresetEnum preset);

// A preset other than CUSTOM overwrites the five generation fields of the
// record itself, so they are saved with it and the settings page shows them.
void ApplyDifficultyPreset(GameplayConfigProto& config);

}  // namespace Lumavell::Storage::Protos::Json::V1
