// The platform's text input runs only while a text field has the focus, so
// an input method never takes the keys of play; what it composes shows in
// the field, and its candidate window is placed at the field.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/Application.h"
#include "engine/Driver.h"
#include "engine/Ui.h"

using namespace Lumavell::Engine;

namespace {

class FocusedField : public ::testing::Test {
protected:
    static AppOptions Options() {
        AppOptions o;
        o.headless = true;
        o.width = 1280;
        o.height = 720;
        return o;
    }
    FocusedField() : app(Options()), driver(app) {
        auto build = [this](Application& a) {
            Node& canvas = a.scene.root.AddChild("Canvas");
            canvas.rect.Fill();
            Node& page = canvas.AddChild("Page");
            page.rect.Fill();
            TextInput& name = Ui::MakeInput(page, "Name", "Your name");
            name.node->rect.Pos({0, 100});
            name.onEndEdit += [this](const std::string& text) { ended += "[" + text + "]"; };
            Ui::MakeButton(canvas, "Play", "Play").node->rect.Pos({0, -200});
        };
        app.RegisterLevel(1, build);
        app.RegisterLevel(2, build);
        driver.LoadLevel(1);
    }
    Application app;
    Driver driver;
    std::string ended;
};

}  // namespace

TEST_F(FocusedField, TextInputIsOnOnlyWhileAFieldHasTheFocus) {
    EXPECT_FALSE(app.TextInputActive());
    driver.Click("Canvas/Page/Name");
    driver.Tick();
    EXPECT_TRUE(app.TextInputActive());
    EXPECT_EQ(app.events.TextInputArea(), driver.Find("Canvas/Page/Name").WorldBounds());

    struct Leave {
        const char* how;
        std::function<void()> leave;
    };
    const Leave ways[] = {
        {"Return", [this] { driver.Submit(); }},
        {"a click elsewhere", [this] { driver.Click("Canvas/Play"); }},
        {"its page closed", [this] { driver.Find("Canvas/Page").SetActive(false); }},
        {"another level", [this] { driver.LoadLevel(2); }},
        {"its node destroyed", [this] { driver.Find("Canvas/Page/Name").Destroy(); }},
    };
    for (const Leave& way : ways) {
        driver.Find("Canvas/Page").SetActive(true);
        driver.Click("Canvas/Page/Name");
        driver.Tick();
        ASSERT_TRUE(app.TextInputActive()) << way.how;
        way.leave();
        driver.Tick();
        EXPECT_FALSE(app.TextInputActive()) << way.how;
        EXPECT_EQ(app.events.Focused(), nullptr) << way.how;
    }
    // Leaving by Return, by a click and by closing the page ended the edit.
    EXPECT_EQ(ended, "[][][]");
}

TEST_F(FocusedField, CompositionShowsAtTheCaretUntilItIsTyped) {
    driver.Type("Canvas/Page/Name", "Ada ");
    driver.Compose("にほ", 2);
    driver.Tick();
    auto& input = *driver.Find("Canvas/Page/Name").Get<TextInput>();
    EXPECT_EQ(input.Text(), "Ada ");
    EXPECT_EQ(input.Composition(), "にほ");
    std::string shown = driver.TextOf("Canvas/Page/Name/Text Area/Text");
    EXPECT_TRUE(shown == "Ada にほ|" || shown == "Ada にほ") << shown;

    driver.Compose("", 0);
    driver.TypeText("日本");
    driver.Tick();
    EXPECT_EQ(input.Text(), "Ada 日本");
    EXPECT_EQ(input.Composition(), "");

    // A composition left unfinished goes with the focus and types nothing.
    driver.Compose("ご", 1);
    driver.Submit();
    EXPECT_EQ(input.Text(), "Ada 日本");
    EXPECT_EQ(input.Composition(), "");
}
