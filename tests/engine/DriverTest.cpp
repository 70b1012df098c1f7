// The headless driver on the sample page: the widgets respond to real input
// events as they would in a window.

#include <gtest/gtest.h>

#include "SamplePageSupport.h"
#include "engine/Texture.h"
#include "support/LogCapture.h"
#include "toolkit/Log.h"

using namespace Lumavell::Engine;
using namespace Lumavell::Engine::Testing;

namespace {

// Each test starts with a fresh headless application whose level 1 is the sample page. A test acts
// through the driver, naming nodes by path, and then checks either the widgets' own state or what
// the page's handlers have recorded in the log.
class SamplePage : public ::testing::Test {
protected:
    SamplePage() : app(HeadlessOptions()), driver(app) {
        // The page is built through this registered function, which hands the fixture's log to the
        // page. The log is declared last but is still constructed before this constructor body
        // runs, so the builder gets a live object.
        app.RegisterLevel(1, [this](Application& a) { BuildSamplePage(a, log); });
        driver.LoadLevel(1);
    }
    // Members are constructed in declaration order, and the driver is built from the application,
    // so this one has to stay first.
    Application app;
    Driver driver;
    SamplePageLog log;
};

TEST_F(SamplePage, ClickingAButtonRaisesItsClickOnce) {
    driver.Click("Canvas/Panel/PlayButton");
    EXPECT_EQ(log.clicks, 1);
    EXPECT_EQ(driver.TextOf("Canvas/Panel/PlayButton"), "Play");
}

TEST_F(SamplePage, AGroupThatIsNotInteractableSwallowsTheClick) {
    // The flag is set on the panel's group and not on the button, so the test also shows that a
    // group governs the controls below it.
    driver.Find("Canvas/Panel").group->interactable = false;
    EXPECT_FALSE(driver.CanClick("Canvas/Panel/PlayButton"));
    // Clicking a blocked button does not throw, unlike clicking an inactive one; the click simply
    // has no effect.
    driver.Click("Canvas/Panel/PlayButton");
    EXPECT_EQ(log.clicks, 0);
}

TEST_F(SamplePage, AnElementScaledToZeroCannotBeHit) {
    // A page growing in from scale 0 covers nothing until it has a size.
    Node& cover = Ui::Panel(driver.Find("Canvas"), "Cover", Color::Clear());
    cover.rect.Fill();
    cover.rect.scale = {0, 0, 1};
    // The trap's own scale is untouched and it fills its parent, so the hit test has to take the
    // ancestor's zero scale into account to let the click through.
    Ui::MakeButton(cover, "Trap", "trap").node->rect.Fill();
    driver.Click("Canvas/Panel/PlayButton");
    EXPECT_EQ(log.clicks, 1);
}

TEST_F(SamplePage, AFadedOutOverlayLetsTouchesThrough) {
    Node& banner = Ui::Panel(driver.Find("Canvas"), "Banner", Color::Hex(0x880000));
    banner.rect.Fill();
    Group& group = banner.AddGroup();
    // At alpha 0 the banner is still active and still fills the canvas; the alpha alone makes
    // touches pass.
    group.alpha = 0;
    driver.Click("Canvas/Panel/PlayButton");
    EXPECT_EQ(log.clicks, 1);
    group.alpha = 0.5f;  // visible again: it covers the button
    driver.Click("Canvas/Panel/PlayButton");
    EXPECT_EQ(log.clicks, 1);
}

TEST_F(SamplePage, AnInactiveButtonCannotBeHitAndThePathErrorNamesTheMissingPart) {
    driver.Find("Canvas/Panel/PlayButton").SetActive(false);
    EXPECT_THROW(driver.Click("Canvas/Panel/PlayButton"), std::runtime_error);
    try {
        // Both "Nope" and "Deeper" are missing, and the message has to name the first part at
        // which the path breaks.
        driver.Find("Canvas/Panel/Nope/Deeper");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("'Nope'"), std::string::npos) << e.what();
        // The message must also mention PlayButton, a real child of the panel, even though it was
        // switched off above.
        EXPECT_NE(std::string(e.what()).find("PlayButton"), std::string::npos) << e.what();
    }
}

TEST_F(SamplePage, DescribeListsTheTreeForFailureMessages) {
    driver.Find("Canvas/Panel/Sound/Box/Checkmark").SetActive(false);
    std::string tree = driver.Describe("Canvas/Panel/Sound");
    EXPECT_EQ(tree.substr(0, tree.find('\n')), "Sound [widget]");
    // Indentation grows by two spaces per level: Sound has none, Box two, Checkmark four. The
    // suffix marks a node that is switched off.
    EXPECT_NE(tree.find("    Checkmark (off)"), std::string::npos) << tree;
    EXPECT_NE(tree.find("  Label \"Sound\""), std::string::npos) << tree;
    // Searching backwards from position 0 can match only at the start, so this means "begins with
    // Canvas", the place where a description without a path starts.
    EXPECT_EQ(driver.Describe().rfind("Canvas", 0), 0u);
}

TEST_F(SamplePage, ReleasingOutsideThePressedButtonDoesNotClick) {
    // The button stays held down here, so the release that follows comes from the click at the
    // other point.
    driver.Press("Canvas/Panel/PlayButton");
    driver.ClickAt({640, 10});  // the second press moves the mouse away first
    EXPECT_EQ(log.clicks, 0);
}

TEST_F(SamplePage, TypingSubmittingAndPasswordMasking) {
    driver.Type("Canvas/Panel/Name", "Ada <b>");
    auto& name = driver.Widget<TextInput>("Canvas/Panel/Name");
    EXPECT_TRUE(name.IsFocused());
    EXPECT_EQ(name.Text(), "Ada <b>");
    EXPECT_FALSE(driver.IsVisible("Canvas/Panel/Name/Text Area/Placeholder"));
    // Removes the final ">", which is why "Ada <b" is submitted below.
    driver.PressKey(KeyCode::Backspace);
    driver.Submit();
    EXPECT_FALSE(name.IsFocused());
    ASSERT_EQ(log.submitted.size(), 1u);
    EXPECT_EQ(log.submitted[0], "Ada <b");
    // Outside text is shown literally, never as markup.
    EXPECT_EQ(driver.TextOf("Canvas/Panel/Name/Text Area"), "Ada <b");

    driver.Type("Canvas/Panel/Password", "sé cret");
    driver.Tick(40);  // let the caret blink off
    auto& password = driver.Widget<TextInput>("Canvas/Panel/Password");
    EXPECT_EQ(password.Text(), "sé cret");
    // Reads the text node directly to see the mask, while Text() above still returns the real
    // password. "sé cret" has seven characters, and just the first seven shown are compared, so
    // whatever follows them does not matter.
    std::string shown = driver.Find("Canvas/Panel/Password/Text Area/Text").text->text;
    EXPECT_EQ(shown.substr(0, 7), "*******");
}

TEST_F(SamplePage, TheCaretMovesAndEditsInsideTheText) {
    driver.Type("Canvas/Panel/Name", "héllo");
    auto& name = driver.Widget<TextInput>("Canvas/Panel/Name");
    // The caret counts characters, not bytes: "héllo" takes six bytes in UTF-8 but the caret
    // stands at 5.
    EXPECT_EQ(name.Caret(), 5);
    driver.PressKey(KeyCode::Home);
    // From here the text goes "éllo", then "Héllo" with the caret at 1. The right arrow moves it
    // to 2, behind the "é", and Backspace removes that whole two-byte character, leaving "Hllo"
    // with the caret at 1.
    driver.PressKey(KeyCode::Delete);
    driver.TypeText("H");
    driver.PressKey(KeyCode::RightArrow);
    driver.PressKey(KeyCode::Backspace);
    EXPECT_EQ(name.Text(), "Hllo");
    EXPECT_EQ(name.Caret(), 1);
    driver.PressKey(KeyCode::End);
    driver.TypeText("!");
    EXPECT_EQ(name.Text(), "Hllo!");
    name.characterLimit = 6;
    // The caret moves from 5 to 4, before the "!". Five of the six allowed characters are in use,
    // so the "x" goes in and "yz" is dropped.
    driver.PressKey(KeyCode::LeftArrow);
    driver.TypeText("xyz");  // only what fits goes in
    EXPECT_EQ(name.Text(), "Hllox!");
    driver.PressKey(KeyCode::V, true);  // no clipboard headless: nothing pasted
    EXPECT_EQ(name.Text(), "Hllox!");
}

TEST_F(SamplePage, EscapeLeavesAFocusedInputAndOtherwiseMeansBack) {
    int backs = 0;
    app.onBack += [&] { ++backs; };
    driver.Type("Canvas/Panel/Name", "x");
    // The focused field uses up this Back, so the application's event is not raised until the next
    // one.
    driver.Back();
    EXPECT_EQ(backs, 0);
    EXPECT_FALSE(driver.Widget<TextInput>("Canvas/Panel/Name").IsFocused());
    driver.Back();
    EXPECT_EQ(backs, 1);
    // An open drop-down list closes first.
    driver.Click("Canvas/Panel/Language");
    driver.Back();
    EXPECT_EQ(backs, 1);
    EXPECT_FALSE(driver.Widget<Dropdown>("Canvas/Panel/Language").IsExpanded());
    driver.Back();
    EXPECT_EQ(backs, 2);
}

TEST_F(SamplePage, TogglesAndToggleGroups) {
    driver.Toggle("Canvas/Panel/Sound");
    driver.Toggle("Canvas/Panel/Sound");
    // The toggle starts on, so the first change reports false and the second true.
    EXPECT_EQ(log.soundToggles, (std::vector<bool>{false, true}));
    EXPECT_TRUE(driver.IsVisible("Canvas/Panel/Sound/Box/Checkmark"));

    auto& easy = driver.Widget<Toggle>("Canvas/Panel/Tabs/Easy");
    auto& hard = driver.Widget<Toggle>("Canvas/Panel/Tabs/Hard");
    driver.Toggle("Canvas/Panel/Tabs/Hard");
    EXPECT_TRUE(hard.IsOn());
    EXPECT_FALSE(easy.IsOn());
    // The toggle that is on stays on: one of the group is always chosen.
    driver.Toggle("Canvas/Panel/Tabs/Hard");
    EXPECT_TRUE(hard.IsOn());
    EXPECT_FALSE(driver.IsVisible("Canvas/Panel/Tabs/Easy/Box/Checkmark"));
}

TEST_F(SamplePage, SliderFollowsTheTouchInWholeNumbers) {
    // The slider holds whole numbers, so a touch at 8.2 settles on 8.
    driver.SetSlider("Canvas/Panel/Volume", 8.2f);
    auto& volume = driver.Widget<Slider>("Canvas/Panel/Volume");
    EXPECT_EQ(volume.Value(), 8);
    ASSERT_FALSE(log.volumes.empty());
    EXPECT_EQ(log.volumes.back(), 8);
    // The handle sits at the value.
    EXPECT_FLOAT_EQ(driver.Find("Canvas/Panel/Volume/Handle").rect.anchorMin.x, 0.8f);
    // Values past the end are clamped to the maximum of 10. The same range explains the handle's
    // anchor above: 8 of 10 is 0.8.
    volume.SetValue(99);
    EXPECT_EQ(volume.Value(), 10);
}

TEST_F(SamplePage, DropdownOpensChoosesAndCloses) {
    driver.Select("Canvas/Panel/Language", 2);
    auto& language = driver.Widget<Dropdown>("Canvas/Panel/Language");
    EXPECT_EQ(language.Value(), 2);
    // Opening the list, choosing and closing together raise exactly one change event.
    EXPECT_EQ(log.languages, (std::vector<int>{2}));
    EXPECT_FALSE(language.IsExpanded());
    EXPECT_FALSE(driver.Exists("Blocker"));
    EXPECT_EQ(driver.TextOf("Canvas/Panel/Language"), "日本語");

    // Options are shown literally; a click beside the list closes it unchanged.
    driver.Click("Canvas/Panel/Language");
    ASSERT_TRUE(language.IsExpanded());
    EXPECT_EQ(driver.TextOf("Blocker/Dropdown List/Viewport/Content/Item 3"), "<b>raw</b>");
    driver.ClickAt({1200, 20});
    EXPECT_FALSE(language.IsExpanded());
    EXPECT_EQ(language.Value(), 2);
}

// The list lives under the root, outside the drop-down's own subtree.
TEST_F(SamplePage, ADropdownThatGoesWhileOpenTakesItsListAlong) {
    driver.Click("Canvas/Panel/Language");
    ASSERT_TRUE(driver.Exists("Blocker"));
    driver.Find("Canvas/Panel/Language").Destroy();
    // Destroying a node hides it at once but removes it later, so some frames run before the list
    // is checked.
    driver.Tick(2);
    EXPECT_FALSE(driver.Exists("Blocker"));
    int before = log.clicks;
    driver.Click("Canvas/Panel/PlayButton");  // no longer covered
    EXPECT_EQ(log.clicks, before + 1);
}

TEST_F(SamplePage, ScrollViewDragsWithInertiaAndWheels) {
    auto& list = driver.Widget<ScrollView>("Canvas/Panel/List");
    // The normalized position is 1 at the top and 0 at the bottom, while Position() runs the other
    // way, from 0 at the top to the scroll range at the bottom.
    EXPECT_FLOAT_EQ(list.ScrollRange(), 700);
    EXPECT_FLOAT_EQ(list.VerticalNormalizedPosition(), 1);

    // A drag over a row scrolls instead of clicking it, and keeps going after release.
    driver.Drag("Canvas/Panel/List/Viewport/Content/Row 1", {0, 120}, 4);
    // The rows have click handlers that count in the same log, so a drag mistaken for a click
    // would show here.
    EXPECT_EQ(log.clicks, 0);
    float released = list.Position();
    EXPECT_GE(released, 100);
    EXPECT_GT(list.Velocity(), 0);
    driver.Advance(4);
    EXPECT_GT(list.Position(), released);
    EXPECT_EQ(list.Velocity(), 0);
    EXPECT_LE(list.Position(), 700);
    EXPECT_GT(log.scrollEvents, 0);

    // Back to the top, so the wheel starts from position 0. Two notches down give 80, which is 40
    // each; ten notches up would overshoot to -320 and are clamped to 0.
    list.SetVerticalNormalizedPosition(1);
    driver.Scroll("Canvas/Panel/List", -2);
    EXPECT_FLOAT_EQ(list.Position(), 80);
    driver.Scroll("Canvas/Panel/List", 10);
    EXPECT_FLOAT_EQ(list.Position(), 0);

    // Rows scrolled out of the viewport cannot be hit: the mask clips touches too.
    list.SetVerticalNormalizedPosition(0);
    driver.Tick();
    EXPECT_FALSE(driver.CanClick("Canvas/Panel/List/Viewport/Content/Row 0"));
    EXPECT_TRUE(driver.CanClick("Canvas/Panel/List/Viewport/Content/Row 19"));
}

TEST_F(SamplePage, TwoFingersPressTwoButtonsAndReportTheirTouches) {
    Vec2 play = driver.Find("Canvas/Panel/PlayButton").WorldCenter();
    Vec2 row = driver.Find("Canvas/Panel/List/Viewport/Content/Row 0").WorldCenter();
    // The device's finger ids are arbitrary; the input numbers the touches 1 and 2 in the order
    // they went down.
    driver.FingerDown(9001, play);
    driver.FingerDown(42, row);
    ASSERT_EQ(app.input.Touches().size(), 2u);
    EXPECT_EQ(app.input.Touches()[0].fingerId, 1);
    EXPECT_EQ(app.input.Touches()[1].fingerId, 2);
    EXPECT_EQ(app.input.Touches()[1].phase, TouchPhase::Began);
    driver.FingerUp(9001, play);
    driver.FingerUp(42, row);
    EXPECT_EQ(log.clicks, 2);
    // Waits for the list of touches to empty instead of expecting it right after the release.
    bool settled = driver.AdvanceUntil([&] { return app.input.Touches().empty(); }, 1);
    EXPECT_TRUE(settled);
}

TEST_F(SamplePage, AThrowingHandlerIsLoggedAndTheNextFrameRuns) {
    const Lumavell::Testing::LogCapture capture;
    // This handler joins the page's own one, so the clicks are still counted although each of them
    // also throws.
    driver.Widget<Button>("Canvas/Panel/PlayButton").onClick += [] { throw std::runtime_error("Not available"); };
    driver.Click("Canvas/Panel/PlayButton");
    driver.Click("Canvas/Panel/PlayButton");
    EXPECT_EQ(log.clicks, 2);
    EXPECT_EQ(capture.Lines(Systemf::LogLevel::Error), (std::vector<std::string>{"Not available", "Not available"}));
}

}  // namespace
