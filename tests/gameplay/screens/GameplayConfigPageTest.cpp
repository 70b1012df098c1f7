// The configuration page's properties over the live settings record.

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "engine/Graphic.h"
#include "gameplay/screens/GameplayConfigPageScheduler.h"
#include "storage/JsonContext.h"
#include "toolkit/Easing.h"
#include "toolkit/Log.h"

using Lumavell::Levels::Gameplay::GameplayConfigPageScheduler;
using Lumavell::Storage::Protos::Json::V1::GameplayConfigProto;
using Uif::Binding::PropertyValue;

TEST(GameplayConfigPage, EverySettingButThePresetsIsAPropertyOfItsName) {
    GameplayConfigProto config;
    GameplayConfigPageScheduler page(config);
    // The field names come from the record's own JSON text, so a setting added to the record
    // without a property on the page fails here with no list to keep up to date.
    const std::string text = Jsonf::JsonContext().Stringify(config);
    const std::regex key("\"(\\w+)\":");
    std::set<std::string> fields;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), key); it != std::sregex_iterator(); ++it) {
        fields.insert((*it)[1]);
    }
    // If the JSON were written in a form the pattern does not match, the loop below would have
    // nothing to check and pass, so a minimum is required first.
    ASSERT_GT(fields.size(), 40u);
    for (const std::string& field : fields) {
        const bool preset = field == "difficultyPreset" || field == "layoutPreset";
        // Works in both directions: an ordinary field must have a property, and the two presets
        // must not have one.
        EXPECT_EQ(page.FindProperty(field) != nullptr, !preset) << field;
    }
    // These four are not fields of the record. They are extra properties that show one easing type
    // as a family and a phase.
    for (const char* view :
         {"cacheEasingTypeFunc", "cacheEasingTypePhase", "graceEasingTypeFunc", "graceEasingTypePhase"}) {
        EXPECT_NE(page.FindProperty(view), nullptr) << view;
    }
}

TEST(GameplayConfigPage, EasingViewsKeepTheOtherHalfAndFlagsReadAsIntegers) {
    GameplayConfigProto config;
    GameplayConfigPageScheduler page(config);
    using Uif::EsType;
    constexpr std::int32_t QUINT_FAMILY = 5, BOUNCE_FAMILY = 11, IN_OUT_PHASE = 3;  // indices of the views' names
    config.cacheEasingType = EsType::QuadOut;
    // Setting the family keeps the phase, so QuadOut becomes QuintOut. Setting the phase
    // afterwards keeps the family, so QuintOut becomes QuintInOut.
    page.Set("cacheEasingTypeFunc", QUINT_FAMILY);
    EXPECT_EQ(config.cacheEasingType, EsType::QuintOut);
    page.Set("cacheEasingTypePhase", IN_OUT_PHASE);
    EXPECT_EQ(config.cacheEasingType, EsType::QuintInOut);
    EXPECT_EQ(std::get<std::int32_t>(page.Get("cacheEasingTypeFunc")), QUINT_FAMILY);
    page.Set("graceEasingTypeFunc", BOUNCE_FAMILY);
    EXPECT_EQ(config.graceEasingType, EsType::BounceIn);  // the In phase kept

    // A nonzero integer sets the flag, but it reads back as 1: the 2 itself is not kept.
    page.Set("keyboardMode", std::int32_t{2});
    EXPECT_TRUE(config.keyboardMode);
    EXPECT_EQ(std::get<std::int32_t>(page.Get("keyboardMode")), 1);
    page.Set("keyboardMode", std::int32_t{0});
    EXPECT_FALSE(config.keyboardMode);

    // Text from an input converts to the field's type; a text that is no number is refused.
    page.Set("laneCount", std::string("7"));
    EXPECT_EQ(config.laneCount, 7);
    page.Set("badTime", std::string("0.25"));
    EXPECT_FLOAT_EQ(config.badTime, 0.25f);
    EXPECT_THROW(page.Set("laneCount", std::string("seven")), std::invalid_argument);
    // A refused text leaves the earlier value in place.
    EXPECT_EQ(config.laneCount, 7);
    EXPECT_THROW(page.Get("difficultyPreset"), std::out_of_range);

    // A number out of its range is refused where it enters, NaN and infinities too.
    for (const char* text : {"1e30", "0", "-1", "nan", "inf"}) {
        // These texts do parse as numbers, so the error is out_of_range, unlike the
        // invalid_argument for "seven".
        EXPECT_THROW(page.Set("playbackSpeed", std::string(text)), std::out_of_range) << text;
    }
    EXPECT_EQ(config.playbackSpeed, 1);
    EXPECT_THROW(page.Set("laneCount", std::string("2147483647")), std::out_of_range);
    EXPECT_EQ(config.laneCount, 7);
    page.Set("playbackSpeed", std::string("10"));
    EXPECT_EQ(config.playbackSpeed, 10);

    // Undo replaces the record in place: the page keeps reading it.
    config = GameplayConfigProto::CreateDefault();
    // 12 is the default lane count. Reading it in place of the earlier 7 shows that the page looks
    // at the record itself and holds no copy of the value.
    EXPECT_EQ(std::get<std::int32_t>(page.Get("laneCount")), 12);
}

TEST(GameplayConfigPage, ColourSwatchFollowsTheTextOrClears) {
    Systemf::Log::SetEcho(false);
    Lumavell::Engine::Image swatch;
    Lumavell::ColorInputPreviewer previewer;
    previewer.image = &swatch;
    previewer.OnInputChanged("#00ff00");
    EXPECT_EQ(swatch.color, (Lumavell::Engine::Color{0, 1, 0, 1}));
    previewer.OnInputChanged("no colour");
    // Zero alpha makes the swatch invisible, so the green of the last good text does not linger
    // beside a text that names no colour.
    EXPECT_EQ(swatch.color.a, 0);
    Systemf::Log::SetEcho(true);
}
