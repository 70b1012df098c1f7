/*
 * Checks the gameplay configuration record from four sides: its member table and enumeration
 * names, the presets that overwrite generation fields, the JSON round trip, and the validation
 * that replaces unusable values. Presets, filling and validation all change the record they are
 * given, so the tests start from CreateDefault, edit a few fields, call the function and read the
 * same object again. The validation cases sit in a table of edit and expected hint, run by one
 * loop.
 */
#include "gameplay/GameplayConfigProto.h"

#include <gtest/gtest.h>

#include <tuple>

#include "storage/JsonContext.h"

using Lumavell::Storage::Protos::Json::V1::ApplyDifficultyPreset;
using Lumavell::Storage::Protos::Json::V1::GameplayConfigProto;
using Preset = GameplayConfigProto::DifficaultyPresetEnum;

TEST(GameplayConfigProto, MemberTableNamesEveryFieldInOrder) {
    constexpr auto members = GameplayConfigProto::JsonfMembers();
    // Fails at compile time when a member is added or removed. The indices below count from 0, so
    // 46 is the last of the 47, and a member inserted earlier shifts both 45 and 46.
    static_assert(std::tuple_size_v<decltype(members)> == 47);
    EXPECT_EQ(std::get<0>(members).name, "difficultyPreset");
    EXPECT_EQ(std::get<45>(members).name, "badSparkScaling");
    EXPECT_EQ(std::get<46>(members).name, "audioLatencyOffset");
    // The null pointer only selects the overload by its type; argument-dependent lookup finds the
    // function, as no using-declaration here names it.
    auto names = JsonfEnumNames(static_cast<GameplayConfigProto::LayoutPresetEnum*>(nullptr));
    // Position and value differ: the second entry has the value 6, so a value must not be used as
    // an index into this table.
    EXPECT_EQ(static_cast<int>(names[1].value), 6);
    EXPECT_EQ(names[1].name, "SCANNING_LINE");
    EXPECT_EQ(ToString(Preset::LUNATIC), "LUNATIC");
}

TEST(GameplayConfigProto, PresetsOverwriteTheGenerationFieldsAndCustomKeepsThem) {
    auto hard = GameplayConfigProto::CreateDefault();
    hard.difficultyPreset = Preset::HARD;
    // Starts away from 400, so the check below can pass only if the preset wrote the field.
    hard.maxTouchMoveSpeed = 1000;
    ApplyDifficultyPreset(hard);
    EXPECT_EQ(hard.maxTouchMoveSpeed, 400);
    EXPECT_EQ(hard.maxSimultaneousBlocks, 2);
    EXPECT_FLOAT_EQ(hard.maxBlockCoalesceTime, 0.05f);

    auto beginner = GameplayConfigProto::CreateDefault();
    // No preset is chosen here, so the one from CreateDefault applies: one block at a time and a
    // full second between taps.
    ApplyDifficultyPreset(beginner);
    EXPECT_EQ(beginner.maxSimultaneousBlocks, 1);
    EXPECT_FLOAT_EQ(beginner.minTapInterval, 1.0f);

    auto custom = GameplayConfigProto::CreateDefault();
    custom.difficultyPreset = Preset::CUSTOM;
    custom.maxTouchMoveSpeed = 1000;
    custom.maxSimultaneousBlocks = 7;
    ApplyDifficultyPreset(custom);
    EXPECT_EQ(custom.maxTouchMoveSpeed, 1000);
    EXPECT_EQ(custom.maxSimultaneousBlocks, 7);
}

TEST(GameplayConfigProto, RoundTripsThroughJsonWithEnumerationsByName) {
    Jsonf::JsonContext json;
    auto config = GameplayConfigProto::CreateDefault();
    config.difficultyPreset = Preset::LUNATIC;
    config.layoutPreset = GameplayConfigProto::LayoutPresetEnum::SCANNING_LINE;
    config.keyboardModeKeys = "A,B";
    config.perfectTime = 0.04f;
    const std::string text = json.Stringify(config);
    EXPECT_NE(text.find("\"difficultyPreset\":\"LUNATIC\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"layoutPreset\":\"SCANNING_LINE\""), std::string::npos) << text;

    // Starts from the defaults, so the edited values can only come out of the text.
    auto back = GameplayConfigProto::CreateDefault();
    json.Fill(text, back);
    EXPECT_EQ(back.difficultyPreset, Preset::LUNATIC);
    EXPECT_EQ(back.layoutPreset, GameplayConfigProto::LayoutPresetEnum::SCANNING_LINE);
    EXPECT_EQ(back.keyboardModeKeys, "A,B");
    EXPECT_FLOAT_EQ(back.perfectTime, 0.04f);
    // Comparing the whole text also covers the written members that have no check of their own
    // above.
    EXPECT_EQ(json.Stringify(back), text);
}

TEST(GameplayConfigProto, ChecksKeepPlayableValuesAndNameEachOneTheyReplace) {
    using Lumavell::Storage::Protos::Json::V1::ValidateSettings;
    struct Case {
        const char* name;
        void (*edit)(GameplayConfigProto&);
        const char* hint;  // empty: nothing to report
    };
    const Case cases[] = {
        {"edges of the ranges stay",
         [](GameplayConfigProto& c) {
             // Values exactly on a limit count as inside it; 48, for example, is the highest lane
             // count.
             c.laneCount = 48;
             c.playbackSpeed = 0.1f;
             c.judgeTimeOffset = -0.5f;
             c.badTime = 2;
         },
         ""},
        // Each window within range, but Perfect wider than Great.
        {"windows out of order", [](GameplayConfigProto& c) { c.perfectTime = 0.3f; },
         "Judge windows perfectTime 0.3, greatTime 0.15, goodTime 0.2, badTime 0.5 are out of order: using the "
         "defaults"},
        {"a preset the game does not have",
         [](GameplayConfigProto& c) { c.difficultyPreset = static_cast<Preset>(99); },
         "difficultyPreset 99 is not one of its choices: using BEGINNER"},
        {"layout 1 is no layout",
         [](GameplayConfigProto& c) { c.layoutPreset = static_cast<GameplayConfigProto::LayoutPresetEnum>(1); },
         "layoutPreset 1 is not one of its choices: using ONE_ONLY"},
        {"a skin name no folder has", [](GameplayConfigProto& c) { c.blockSkinPreset = std::string(300, 'a'); },
         "blockSkinPreset \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xE2\x80\xA6\" is 300 bytes long, more than 256: "
         "using "
         "\"Squre45\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = GameplayConfigProto::CreateDefault();
        c.edit(config);
        // Copied after the edit and before validation, so the comparison below shows that
        // validation itself changed nothing.
        const auto edited = config;
        const std::vector<std::string> hints = ValidateSettings(config);
        if (*c.hint == '\0') {
            // The streamed part is evaluated only on failure, so front() is not called on an empty
            // vector.
            EXPECT_TRUE(hints.empty()) << hints.front();
            const Jsonf::JsonContext json;
            EXPECT_EQ(json.Stringify(config), json.Stringify(edited));
            continue;
        }
        ASSERT_EQ(hints.size(), 1u);
        EXPECT_EQ(hints[0], c.hint);
        // Validating again reports nothing, because the first pass wrote the replacements into the
        // record.
        EXPECT_TRUE(ValidateSettings(config).empty());
    }
}
