/*
 * Checks how a stored configuration record becomes a playable setup. ApplyGameplayConfig reads the
 * record, writes lanes, finger limits, colours and judging windows into the manager and the
 * scoring, and returns the key lanes together with hints for the player. A preset may rewrite
 * fields of the record, while values adjusted for this play alone, such as a raised lane count or
 * the keyboard's finger speed, go to the manager. The tests pass in their own key predicate and a
 * seeded random source, so no real keyboard is involved and runs repeat.
 */
#include "gameplay/GameplaySettings.h"

#include <gtest/gtest.h>

#include <set>

#include "toolkit/Log.h"

using namespace Lumavell::Levels::Gameplay;
using Lumavell::Storage::Protos::Json::V1::GameplayConfigProto;
using Lumavell::Storage::Protos::Json::V1::MAX_PLAY_LANE_COUNT;

namespace {

bool KnownKey(std::string_view name) {
    static const std::set<std::string_view> keys = {"S", "D", "F", "J", "K", "L", "R"};
    return keys.count(name) > 0;
}

// scoring is declared before manager because the manager is constructed with it, and members are
// initialized in the order of their declaration.
struct Applied {
    ScoringManager scoring;
    OneOnlyGameplayManagerV2 manager{scoring};
    std::mt19937 random{1};
    AppliedGameplaySettings Apply(GameplayConfigProto& config) {
        return ApplyGameplayConfig(config, manager, scoring, KnownKey, random);
    }
};

}  // namespace

TEST(GameplaySettings, KeyboardKeysGiveOneLaneEachAndTheFastFingerStaysOutOfTheRecord) {
    auto config = GameplayConfigProto::CreateDefault();
    // CUSTOM keeps the preset from writing maxTouchMoveSpeed, so the check for 400 below tells
    // whether keyboard mode touched the record.
    config.difficultyPreset = GameplayConfigProto::DifficaultyPresetEnum::CUSTOM;
    config.keyboardMode = true;
    // The empty entry and the unknown X1 are dropped without leaving a gap, so S, D and F get
    // lanes 0, 1 and 2.
    config.keyboardModeKeys = "S,D,,X1,F";
    Applied applied;
    AppliedGameplaySettings settings = applied.Apply(config);
    ASSERT_EQ(settings.keyLanes.size(), 3u);
    EXPECT_EQ(settings.keyLanes[2].key, "F");
    EXPECT_EQ(settings.keyLanes[2].lane, 2);
    EXPECT_EQ(settings.keyLanes[2].touchId, 102);
    EXPECT_EQ(applied.manager.laneCount, 3);
    EXPECT_EQ(applied.manager.generator.maxTouchMoveVelocity, KEYBOARD_TOUCH_MOVE_VELOCITY);
    EXPECT_EQ(config.maxTouchMoveSpeed, 400);
    EXPECT_TRUE(settings.hints.empty());

    // A repeated key counts once, at its first place; otherwise one key would own two lanes.
    EXPECT_EQ(ParseKeyboardKeys("S,D,S,F", KnownKey), (std::vector<std::string>{"S", "D", "F"}));
}

TEST(GameplaySettings, FewerThanTwoKnownKeysFallBackToTheDefaultKeysWithAHint) {
    Systemf::Log::SetEcho(false);
    // Each text leaves fewer than two distinct known keys: none, S alone, none, and S alone
    // because S2 is unknown.
    for (const char* keys : {"", "S", "X1,Y2", "S,S2"}) {
        auto config = GameplayConfigProto::CreateDefault();
        config.keyboardMode = true;
        config.keyboardModeKeys = keys;
        Applied applied;
        AppliedGameplaySettings settings = applied.Apply(config);
        EXPECT_TRUE(settings.keyboardMode) << keys;
        EXPECT_EQ(settings.keyLanes.size(), 6u) << keys;
        EXPECT_EQ(settings.hints.size(), 1u) << keys;
        EXPECT_EQ(config.keyboardModeKeys, keys);  // the record keeps what the player wrote
    }
    Systemf::Log::SetEcho(true);
}

TEST(GameplaySettings, LanesFingersColoursAndWindowsComeFromTheRecord) {
    auto config = GameplayConfigProto::CreateDefault();  // BEGINNER: one finger asked
    config.laneCount = 1;
    config.useRandomColor = false;
    // The last two digits are the alpha: 80 in hexadecimal is 128, hence 128 / 255 in the check
    // below.
    config.instantBlockColor = "#00ff0080";
    config.shortBlockColor = "no colour";
    config.longBlockColor = "blue";
    config.perfectTime = 0.03f;
    Applied applied;
    // Remembered before applying, because a colour text that cannot be read must leave the
    // manager's own colour in place.
    const Color ownShort = applied.manager.shortColor;
    applied.Apply(config);
    EXPECT_EQ(applied.manager.laneCount, 2);
    // The BEGINNER preset asks for one finger, but the generator gets at least two; the record
    // keeps the 1.
    EXPECT_EQ(applied.manager.generator.maxTouchCount, 2);
    EXPECT_EQ(config.maxSimultaneousBlocks, 1);  // the preset wrote its own value
    EXPECT_EQ(applied.manager.instantColor, (Color{0, 1, 0, 128 / 255.f}));
    EXPECT_EQ(applied.manager.shortColor, ownShort);
    EXPECT_EQ(applied.manager.longColor, (Color{0, 0, 1, 1}));
    EXPECT_FLOAT_EQ(applied.scoring.perfectTiming, 0.03f);

    config.laneCount = 0;
    config.useRandomColor = true;
    config.useOneColor = true;
    // Applied to the same manager a second time, so the new settings have to replace the first
    // ones.
    applied.Apply(config);
    EXPECT_EQ(applied.manager.laneCount, 2);
    EXPECT_EQ(applied.manager.instantColor, applied.manager.shortColor);
}

TEST(GameplaySettings, MoreKnownKeysThanLanesFallBackToTheDefaultKeysWithAHint) {
    Systemf::Log::SetEcho(false);
    // Accepts every name, since KnownKey knows just seven keys and could never exceed the lane
    // limit.
    auto anyKey = [](std::string_view) { return true; };
    std::string keys = "S";
    // S plus K1 to K48 makes 49 keys, one more than there can be lanes.
    for (int i = 1; i <= MAX_PLAY_LANE_COUNT; ++i) keys += ",K" + std::to_string(i);
    auto config = GameplayConfigProto::CreateDefault();
    config.keyboardMode = true;
    config.keyboardModeKeys = keys;
    ScoringManager scoring;
    OneOnlyGameplayManagerV2 manager{scoring};
    std::mt19937 random{1};
    AppliedGameplaySettings settings = ApplyGameplayConfig(config, manager, scoring, anyKey, random);
    ASSERT_EQ(settings.keyLanes.size(), 6u);
    EXPECT_EQ(settings.keyLanes[0].key, "S");
    EXPECT_EQ(settings.keyLanes[5].key, "L");
    ASSERT_EQ(settings.hints.size(), 1u);
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(settings.hints[0].rfind("49 keys in \"S,K1,K2,", 0), 0u) << settings.hints[0];
    EXPECT_NE(settings.hints[0].find("more than 48 lanes: playing with the default keys S,D,F,J,K,L"),
              std::string::npos);

    // Exactly as many keys as lanes play as they are.
    config.keyboardModeKeys = keys.substr(0, keys.rfind(','));
    // Cutting at the last comma removed K48, which leaves S and K1 to K47: exactly 48 keys.
    settings = ApplyGameplayConfig(config, manager, scoring, anyKey, random);
    EXPECT_EQ(settings.keyLanes.size(), 48u);
    EXPECT_TRUE(settings.hints.empty());
    Systemf::Log::SetEcho(true);
}
