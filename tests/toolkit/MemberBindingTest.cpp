/*
 * Checks that a named property of a page and one of a control stay in step through a binding. Bind
 * fills in both ends and their names, Start looks them up and copies the page's value to the
 * control, and later SetTargetValue carries control changes to the page while PullSelfValue and
 * BackPropagateValue bring page changes to the control. The tests also cover value conversion,
 * masking of secrets in the log and the order in which page and binding are destroyed.
 */
#include "toolkit/Log.h"
#include "toolkit/MemberBinding.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/LogCapture.h"

using namespace Uif::Binding;
using Lumavell::Testing::LogCapture;

namespace {

enum class Difficulty { EASY = 0, HARD = 2 };

// A settings page with a few bindable properties.
struct Page : TwoWayBindable {
    int level = 0;
    int levelWrites = 0;
    bool vibrate = false;
    Difficulty difficulty = Difficulty::EASY;
    std::string password;
    Page() {
        // Goes through a setter, unlike the fields below, so that writes can be counted even when
        // the value stays the same.
        AddProperty<int>(
            "level", [this] { return level; },
            [this](int v) {
                level = v;
                ++levelWrites;
            });
        AddField("vibrate", vibrate);
        AddField("difficulty", difficulty);
        AddField("password", password, Secret::Yes);
    }
};

// A control whose setter raises its change event, as engine widgets do.
struct Slider {
    float value = 0;
    MemberBinding* binding = nullptr;
    PropertyRegistry properties;
    Slider() {
        properties.AddProperty<float>(
            "value", [this] { return value; },
            [this](float v) {
                value = v;
                // Feeds each write back to the binding, so a copy into the slider would echo to
                // the page unless the binding stops it. Tests that leave the pointer null have no
                // echo.
                if (binding) binding->SetTargetValue(v);
            });
    }
};

struct Input {
    std::string text;
    PropertyRegistry properties;
    Input() { properties.AddField("text", text); }
};

// Has to run before Start, which resolves the names. The binding gets the addresses of both ends,
// not copies.
void Bind(MemberBinding& b, Page& page, const char* target, PropertyRegistry& self, const char* member, bool twoWay) {
    b.targetComponent = &page;
    b.targetMemberName = target;
    b.selfComponent = &self;
    b.selfMemberName = member;
    b.isTwoWay = twoWay;
}

}  // namespace

TEST(MemberBinding, InitialCopyDoesNotWriteBackAndChangesFlowBothWays) {
    LogCapture log;
    Page page;
    page.level = 7;
    Slider slider;
    MemberBinding b;
    slider.binding = &b;
    Bind(b, page, "level", slider.properties, "value", true);
    b.Start();
    EXPECT_EQ(slider.value, 7.0f);
    // The slider's setter has already called SetTargetValue during Start, so zero writes shows
    // that the echo of the initial copy was held back.
    EXPECT_EQ(page.levelWrites, 0);

    b.SetTargetValue(3.0f);
    EXPECT_EQ(page.level, 3);
    EXPECT_TRUE(log.Contains("SetTarget 3"));

    // The page changes by code and tells its binding; the control follows
    // (and its change event writes the same value back, changing nothing).
    page.level = 9;
    page.BackPropagateValue("level", 9);
    EXPECT_EQ(slider.value, 9.0f);
    EXPECT_EQ(page.level, 9);

    page.level = 4;
    // Unlike BackPropagateValue, which is handed the value, this reads the page's property itself.
    b.PullSelfValue();
    EXPECT_EQ(slider.value, 4.0f);
    EXPECT_TRUE(log.Contains("pull 4"));
}

TEST(MemberBinding, DisabledBindingWritesNeitherWay) {
    LogCapture quiet;
    Page page;
    page.level = 5;
    Slider slider;
    MemberBinding b;
    Bind(b, page, "level", slider.properties, "value", true);
    // Set before Start, so even the initial copy of 5 is skipped.
    b.isEnabled = false;
    b.Start();
    EXPECT_EQ(slider.value, 0.0f);
    b.SetTargetValue(2.0f);
    b.PullSelfValue();
    page.BackPropagateValue("level", 8);
    EXPECT_EQ(page.level, 5);
    EXPECT_EQ(slider.value, 0.0f);
}

TEST(MemberBinding, ConvertsSliderValuesToIntegersHalvesToEven) {
    LogCapture quiet;
    Page page;
    Slider slider;
    MemberBinding b;
    Bind(b, page, "level", slider.properties, "value", false);
    b.Start();
    // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4; other values go to the
    // nearest, so -2.6 gives -3.
    const std::vector<std::pair<float, int>> cases = {{2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {1.49f, 1}, {-2.6f, -3}};
    for (auto [value, expected] : cases) {
        b.SetTargetValue(value);
        EXPECT_EQ(page.level, expected) << value;
    }
}

TEST(MemberBinding, BooleansAndEnumerationsGoThroughIntegerControls) {
    LogCapture quiet;
    Page page;
    Slider toggle;
    MemberBinding vibrate, difficulty;
    // Both bindings can share one slider because its binding pointer is null and nothing is
    // written back.
    Bind(vibrate, page, "vibrate", toggle.properties, "value", false);
    Bind(difficulty, page, "difficulty", toggle.properties, "value", false);
    vibrate.Start();
    difficulty.Start();
    vibrate.SetTargetValueInt32(1);
    // The number is the enumerator's value, not its position: 2 is HARD although it is declared
    // second.
    difficulty.SetTargetValueInt32(2);
    EXPECT_TRUE(page.vibrate);
    EXPECT_EQ(page.difficulty, Difficulty::HARD);
    EXPECT_TRUE(BindingHelper::IntToBool(-3));
    EXPECT_EQ(BindingHelper::BoolToInt(true), 1);
}

TEST(MemberBinding, SecretValuesNeverReachTheLog) {
    LogCapture log;
    Page page;
    page.password = "hunter2-remembered";
    Input input;
    MemberBinding b;
    Bind(b, page, "password", input.properties, "text", true);
    b.Start();
    EXPECT_EQ(input.text, "hunter2-remembered");
    b.SetTargetValue(std::string("typed-secret"));
    b.PullSelfValue();
    EXPECT_EQ(page.password, "typed-secret");
    EXPECT_FALSE(log.Contains("hunter2"));
    EXPECT_FALSE(log.Contains("typed-secret"));
    // Shows that the write was logged in masked form; the two checks above would also pass on an
    // empty log.
    EXPECT_TRUE(log.Contains("SetTarget ***"));
}

TEST(MemberBinding, MissingMemberLeavesTheBindingInert) {
    LogCapture log;
    Page page;
    Slider slider;
    MemberBinding b;
    Bind(b, page, "Level", slider.properties, "value", true);  // names are case-sensitive
    b.Start();
    b.SetTargetValue(3.0f);
    b.PullSelfValue();
    EXPECT_EQ(page.level, 0);
    EXPECT_TRUE(log.Contains("no member \"Level\""));
}

TEST(MemberBinding, BindingAndPageMayEndInEitherOrder) {
    LogCapture quiet;
    Slider slider;
    {
        Page page;
        {
            MemberBinding b;
            Bind(b, page, "level", slider.properties, "value", true);
            b.Start();
            EXPECT_EQ(page.bindingDict.size(), 1u);
        }
        // The binding's end removed its entry, so the call below finds nothing to update.
        EXPECT_TRUE(page.bindingDict.empty());
        page.BackPropagateValue("level", 1);
    }
    auto page = std::make_unique<Page>();
    MemberBinding b;
    Bind(b, *page, "level", slider.properties, "value", true);
    b.Start();
    page.reset();  // b's destructor must not touch the page
}

TEST(PropertyValue, OrdinaryConversions) {
    EXPECT_EQ(ConvertProperty(std::string("true"), PropertyType::Bool), PropertyValue(true));
    EXPECT_EQ(ConvertProperty(std::string(" 42 "), PropertyType::Int32), PropertyValue(42));
    EXPECT_EQ(ConvertProperty(2.5, PropertyType::String), PropertyValue(std::string("2.5")));
    EXPECT_EQ(ConvertProperty(true, PropertyType::Float), PropertyValue(1.0f));
    EXPECT_EQ(ConvertProperty(false, PropertyType::String), PropertyValue(std::string("False")));
    // Text is not rounded the way numbers are: the float 2.5 becomes 2, but the text "2.5" is
    // refused.
    EXPECT_THROW(ConvertProperty(std::string("2.5"), PropertyType::Int32), std::invalid_argument);
    EXPECT_THROW(ConvertProperty(std::string("loud"), PropertyType::Float), std::invalid_argument);
    EXPECT_THROW(ConvertProperty(1e12, PropertyType::Int32), std::invalid_argument);
    EXPECT_THROW(ConvertProperty(std::numeric_limits<float>::quiet_NaN(), PropertyType::Int32), std::invalid_argument);
}
