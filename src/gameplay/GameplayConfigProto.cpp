/*
 * Keeps a gameplay config within bounds the game can work with and fills in difficulty presets.
 * ValidateSettings repairs the record in place, first the enums, then the numeric ranges, the
 * order of the judge windows and the text lengths; a value it rejects falls back to the one in
 * CreateDefault, with a hint text for the caller. ApplyDifficultyPreset is separate and overwrites
 * only the settings that a preset row holds.
 */
#include "gameplay/GameplayConfigProto.h"

#include "toolkit/Format.h"

namespace Lumavell::Storage::Protos::Json::V1 {

namespace {

// The preset rows are filled by position, so reordering these fields would silently swap settings
// of the same type.
struct PresetValues {
    std::int32_t maxSimultaneousBlocks;
    float minTapInterval;
    float minCooldownTime;
    float maxTouchMoveSpeed;
    float maxBlockCoalesceTime;
};

// BEGINNER asks for one finger; the generator never uses fewer than two.
constexpr PresetValues PRESETS[] = {
    {1, 1.0f, 2.0f, 200, 2.0f},   // BEGINNER
    {2, 1.0f, 2.0f, 200, 1.0f},   // EASY
    {2, 1.0f, 2.0f, 300, 0.25f},  // NORMAL
    {2, 0.2f, 1.5f, 400, 0.05f},  // HARD
    {3, 0.2f, 1.5f, 600, 0.05f},  // LUNATIC
};

using Config = GameplayConfigProto;

// Lengths are canvas units of a 1080-unit-high screen; times in seconds
// (judge offset and windows) or beats (look-ahead and grace), as the record
// says. The bounds are what a player could still play or see.
constexpr SettingRange<Config> RANGES[] = {
    {"laneCount", &Config::laneCount, 0, MAX_PLAY_LANE_COUNT},
    {"blockSize", &Config::blockSize, 10, 600},
    {"blockJudgingWidth", &Config::blockJudgingWidth, 10, 2000},
    {"judgeLinePosition", &Config::judgeLinePosition, 0, 900},
    {"judgeLineThickness", &Config::judgeLineThickness, 0, 50},
    {"playbackSpeed", &Config::playbackSpeed, 0.1, 10},
    {"cacheTime", &Config::cacheTime, 0.1, 32},
    {"cacheEasingType", &Config::cacheEasingType, 0, 47},
    {"graceTime", &Config::graceTime, 0, 16},
    {"graceEasingType", &Config::graceEasingType, 0, 47},
    {"instantBlockMaxTime", &Config::instantBlockMaxTime, 0, 10},
    {"shortBlockMaxTime", &Config::shortBlockMaxTime, 0, 60},
    {"maxSimultaneousBlocks", &Config::maxSimultaneousBlocks, 0, 10},
    {"minTapInterval", &Config::minTapInterval, 0, 10},
    {"minCooldownTime", &Config::minCooldownTime, 0, 60},
    // Keyboard play has saved 999999 here.
    {"maxTouchMoveSpeed", &Config::maxTouchMoveSpeed, 0, 1e6},
    {"maxBlockCoalesceTime", &Config::maxBlockCoalesceTime, 0, 10},
    {"instantConnectMaxTime", &Config::instantConnectMaxTime, 0, 60},
    // Offsets beyond the Bad window would judge every touch a miss.
    {"judgeTimeOffset", &Config::judgeTimeOffset, -0.5, 0.5},
    {"perfectTime", &Config::perfectTime, 0.001, 1},
    {"greatTime", &Config::greatTime, 0.001, 1},
    {"goodTime", &Config::goodTime, 0.001, 1},
    {"badTime", &Config::badTime, 0.001, 2},
    {"perfectSparkScaling", &Config::perfectSparkScaling, 0, 1000},
    {"greatSparkScaling", &Config::greatSparkScaling, 0, 1000},
    {"goodSparkScaling", &Config::goodSparkScaling, 0, 1000},
    {"badSparkScaling", &Config::badSparkScaling, 0, 1000},
    // Wireless headphones add a few tenths of a second; a second is no device.
    {"audioLatencyOffset", &Config::audioLatencyOffset, -0.5, 1},
};

// Colour texts, skin and effect names are looked up, never shown whole.
constexpr std::size_t MAX_NAME_LENGTH = 256;

// The null pointer carries only the enum's type, which picks the matching name table. An empty
// result means the value has no entry, and CheckEnum relies on that.
template <class E>
std::string_view NameOf(E value) {
    for (const auto& entry : JsonfEnumNames(static_cast<E*>(nullptr))) {
        if (entry.value == value) return entry.name;
    }
    return {};
}

// An enum variable can hold a number that none of its names stands for. The hint therefore shows
// the rejected value as a number and the fallback by name, and must be built before the value is
// replaced.
template <class E>
void CheckEnum(std::string_view name, E& value, E fallback, std::vector<std::string>& hints) {
    if (!NameOf(value).empty()) return;
    hints.push_back(std::string(name) + " " + SettingValueText(static_cast<std::int32_t>(value)) +
                    " is not one of its choices: using " + std::string(NameOf(fallback)));
    value = fallback;
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const SettingRange<GameplayConfigProto>> GameplayConfigProto::Ranges() { return RANGES; }

std::vector<std::string> ValidateSettings(GameplayConfigProto& config) {
    std::vector<std::string> hints;
    // One set of defaults serves every check below, so the replacements agree with each other.
    const GameplayConfigProto defaults = GameplayConfigProto::CreateDefault();
    CheckEnum("difficultyPreset", config.difficultyPreset, defaults.difficultyPreset, hints);
    CheckEnum("layoutPreset", config.layoutPreset, defaults.layoutPreset, hints);
    CheckEnum("customBlockSkinFilterMode", config.customBlockSkinFilterMode, defaults.customBlockSkinFilterMode, hints);
    CheckRanges(config, defaults, GameplayConfigProto::Ranges(), hints);

    // Ranges alone cannot catch this: perfectTime 0.2 and greatTime 0.1 are each within 0.001 to
    // 1, yet no touch could then be judged Great. Equal neighbours are allowed. The test is a
    // negated chain, so a NaN, which fails every comparison, would count as out of order too.
    if (!(config.perfectTime <= config.greatTime && config.greatTime <= config.goodTime &&
          config.goodTime <= config.badTime)) {
        hints.push_back("Judge windows perfectTime " + SettingValueText(config.perfectTime) + ", greatTime " +
                        SettingValueText(config.greatTime) + ", goodTime " + SettingValueText(config.goodTime) +
                        ", badTime " + SettingValueText(config.badTime) + " are out of order: using the defaults");
        // All four are replaced together, because one default among the player's other windows
        // could still be out of order.
        config.perfectTime = defaults.perfectTime;
        config.greatTime = defaults.greatTime;
        config.goodTime = defaults.goodTime;
        config.badTime = defaults.badTime;
    }

    // The size is in bytes, not characters, so keys outside ASCII use up the limit faster.
    if (config.keyboardModeKeys.size() > MAX_KEYBOARD_KEYS_LENGTH) {
        hints.push_back(Systemf::Format("keyboardModeKeys {0} is {1} bytes long, more than {2}: using {3}",
                                        QuotedSetting(config.keyboardModeKeys), config.keyboardModeKeys.size(),
                                        MAX_KEYBOARD_KEYS_LENGTH, QuotedSetting(defaults.keyboardModeKeys)));
        config.keyboardModeKeys = defaults.keyboardModeKeys;
    }
    // Pointers to members let one loop check these texts and fetch the default of the same field.
    // A new colour, skin or effect name needs an entry here to get the length limit.
    const std::pair<std::string_view, std::string Config::*> names[] = {
        {"instantBlockColor", &Config::instantBlockColor},   {"shortBlockColor", &Config::shortBlockColor},
        {"longBlockColor", &Config::longBlockColor},         {"blockSkinPreset", &Config::blockSkinPreset},
        {"perfectSparkPreset", &Config::perfectSparkPreset}, {"greatSparkPreset", &Config::greatSparkPreset},
        {"goodSparkPreset", &Config::goodSparkPreset},       {"badSparkPreset", &Config::badSparkPreset},
    };
    for (const auto& [name, member] : names) {
        std::string& text = config.*member;
        // A text of exactly 256 bytes is still kept.
        if (text.size() <= MAX_NAME_LENGTH) continue;
        // The hint comes before the assignment because text refers to the config's own field:
        // afterwards it would quote the default as the rejected value.
        hints.push_back(Systemf::Format("{0} {1} is {2} bytes long, more than {3}: using {4}", name,
                                        QuotedSetting(text), text.size(), MAX_NAME_LENGTH,
                                        QuotedSetting(defaults.*member)));
        text = defaults.*member;
    }
    return hints;
}

// A value without a name reads as CUSTOM, matching ApplyDifficultyPreset, which leaves the
// settings of such a config as they are.
std::string_view ToString(GameplayConfigProto::DifficaultyPresetEnum preset) {
    for (const auto& entry : JsonfEnumNames(static_cast<GameplayConfigProto::DifficaultyPresetEnum*>(nullptr))) {
        if (entry.value == preset) return entry.name;
    }
    return "CUSTOM";
}

void ApplyDifficultyPreset(GameplayConfigProto& config) {
    // The enum's number is the row number, so the rows must stay in the enum's order. Number 3
    // picks the fourth row: 2 blocks, tap interval 0.2, cooldown 1.5, speed 400, coalesce time
    // 0.05.
    const auto index = static_cast<std::int32_t>(config.difficultyPreset);
    if (index < 0 || index >= static_cast<std::int32_t>(std::size(PRESETS))) return;  // CUSTOM or unknown
    const PresetValues& p = PRESETS[index];
    // Whatever the player had in these fields is lost; everything else, such as lanes and judge
    // windows, stays. The row values all lie inside RANGES, so applying a preset after validation
    // cannot push a setting out of bounds.
    config.maxSimultaneousBlocks = p.maxSimultaneousBlocks;
    config.minTapInterval = p.minTapInterval;
    config.minCooldownTime = p.minCooldownTime;
    config.maxTouchMoveSpeed = p.maxTouchMoveSpeed;
    config.maxBlockCoalesceTime = p.maxBlockCoalesceTime;
}

}  // namespace Lumavell::Storage::Protos::Json::V1
