#include "gameplay/GameplayConfigProto.h"

#include <gtest/gtest.h>

#include <tuple>

#include "storage/JsonContext.h"

using Lumavell::Storage::Protos::Json::V1::ApplyDifficultyPreset;
using Lumavell::Storage::Protos::Json::V1::GameplayConfigProto;
using Preset = GameplayConfigProto::DifficaultyPresetEnum;

TEST(GameplayConfigProto, MemberTableNamesEveryFieldInOrder) {
    constexpr auto members = GameplayConfigProto::JsonfMembers();
    static_assert(std::tuple_size_v<decltype(members)> == 47);
    EXPECT_EQ(std::get<0>(members).name, "difficultyPreset");
    EXPECT_EQ(std::get<45>(members).name, "badSparkScaling");
    EXPECT_EQ(std::get<46>(members).name, "audioLatencyOffset");
    auto names = JsonfEnumNames(static_cast<GameplayConfigProto::LayoutPresetEnum*>(nullptr));
    EXPECT_EQ(static_cast<int>(names[1].value), 6);
    EXPECT_EQ(names[1].name, "SCANNING_LINE");
    EXPECT_EQ(ToString(Preset::LUNATIC), "LUNATIC");
}

TEST(GameplayConfigProto, PresetsOverwriteTheGenerationFieldsAndCustomKeepsThem) {
    auto hard = GameplayConfigProto::CreateDefault();
    hard.difficultyPreset = Preset::HARD;
    hard.maxTouchMoveSpeed = 1000;
    ApplyDifficultyPreset(hard);
    EXPECT_EQ(hard.maxTouchMoveSpeed, 400);
    EXPECT_EQ(hard.maxSimultaneousBlocks, 2);
    EXPECT_FLOAT_EQ(hard.maxBlockCoalesceTime, 0.05f);

    auto beginner = GameplayConfigProto::CreateDefault();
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

    auto back = GameplayConfigProto::CreateDefault();
    json.Fill(text, back);
    EXPECT_EQ(back.difficultyPreset, Preset::LUNATIC);
    EXPECT_EQ(back.layoutPreset, GameplayConfigProto::LayoutPresetEnum::SCANNING_LINE);
    EXPECT_EQ(back.keyboardModeKeys, "A,B");
    EXPECT_FLOAT_EQ(back.perfectTime, 0.04f);
    EXPECT_EQ(json.Stringify(back), text);
}
