// Settings controls bound to a page's properties by name, driven through the
// headless driver as a player would use them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/WidgetBinding.h"
#include "engine/Application.h"
#include "engine/Driver.h"
#include "engine/Ui.h"
#include "support/LogCapture.h"
#include "toolkit/Log.h"

using namespace Lumavell;
using namespace Lumavell::Engine;
using namespace Uif::Binding;

namespace {

// The bindings find these fields by the strings given to AddField, so a renamed string must change
// in the fixture too. Secret::Yes marks the password as a value that the log shows only as
// asterisks.
struct SettingsPage : TwoWayBindable {
    float volume = 0.25f;
    int laneCount = 12;
    bool vibrate = true;
    int language = 2;
    std::string password = "remembered-pw";
    SettingsPage() {
        AddField("volume", volume);
        AddField("laneCount", laneCount);
        AddField("vibrate", vibrate);
        AddField("language", language);
        AddField("password", password, Secret::Yes);
    }
};

// Each test starts with a loaded level whose five controls are already bound to the page. The
// constructor registers the level and loads it; the level's callback builds the widgets and then
// binds them, and the test bodies work through the driver, the page or a binding.
class BoundControls : public ::testing::Test {
protected:
    BoundControls() : app(Options()), driver(app) {
        app.RegisterLevel(1, [this](Application& a) {
            Node& canvas = a.scene.root.AddChild("Canvas");
            canvas.rect.Fill();
            Slider& volumeSlider = Ui::MakeSlider(canvas, "Volume", 0, 1, 0);
            volumeSlider.node->rect.Pos({0, 200}).Size({400, 40});
            Slider& lanes = Ui::MakeSlider(canvas, "Lanes", 1, 24, 1);
            lanes.node->rect.Pos({0, 120}).Size({400, 40});
            Toggle& vibrate = Ui::MakeToggle(canvas, "Vibrate", "Vibrate");
            vibrate.node->rect.Pos({0, 40}).Size({300, 50});
            Dropdown& language = Ui::MakeDropdown(canvas, "Language", {"English", "Deutsch", "Français"});
            language.node->rect.Pos({0, -40}).Size({300, 50});
            TextInput& password = Ui::MakeInput(canvas, "Password", "Password");
            password.password = true;
            password.node->rect.Pos({0, -120}).Size({300, 50});
            // The order matters: tests reach bindings by index, with 2 for the vibrate toggle and
            // 4 for the password.
            bindings.push_back(std::make_unique<WidgetBinding>(volumeSlider, page, "volume", true));
            bindings.push_back(std::make_unique<WidgetBinding>(lanes, page, "laneCount", true));
            bindings.push_back(std::make_unique<WidgetBinding>(vibrate, page, "vibrate", true));
            bindings.push_back(std::make_unique<WidgetBinding>(language, page, "language", true));
            bindings.push_back(std::make_unique<WidgetBinding>(password, page, "password", true));
        });
        // Loading here, in the constructor's body, comes after all members are made, so the log
        // capture declared last already records the bindings' first copies.
        driver.LoadLevel(1);
    }
    // The bindings end here, while the log, the widgets and the page all still stand; left to
    // member order, they would go only after the log.
    ~BoundControls() override { bindings.clear(); }
    static AppOptions Options() {
        AppOptions o;
        o.headless = true;
        o.width = 640;
        o.height = 360;
        return o;
    }
    bool Logged(std::string_view needle) const { return log.Contains(needle); }

    // Declared before the application and the bindings, so it is destroyed after both.
    SettingsPage page;
    Application app;
    Driver driver;
    std::vector<std::unique_ptr<WidgetBinding>> bindings;
    Testing::LogCapture log;  // made last: records what the level and the bindings log
};

}  // namespace

TEST_F(BoundControls, ControlsShowThePageAndWriteItBack) {
    EXPECT_FLOAT_EQ(driver.Widget<Slider>("Canvas/Volume").Value(), 0.25f);
    EXPECT_TRUE(driver.Widget<Toggle>("Canvas/Vibrate").IsOn());
    EXPECT_EQ(driver.Widget<Dropdown>("Canvas/Language").Value(), 2);
    EXPECT_EQ(driver.Widget<TextInput>("Canvas/Password").Text(), "remembered-pw");
    EXPECT_FALSE(Logged("SetTarget"));  // the initial copies wrote nothing back

    driver.SetSlider("Canvas/Volume", 0.75f);
    EXPECT_NEAR(page.volume, 0.75f, 0.01f);
    driver.Toggle("Canvas/Vibrate");
    EXPECT_FALSE(page.vibrate);
    driver.Select("Canvas/Language", 1);
    EXPECT_EQ(page.language, 1);
    // The field is an int, so the fraction is dropped on the way to the page. 6.4 gives 6 whether
    // it is rounded or truncated.
    driver.SetSlider("Canvas/Lanes", 6.4f);
    EXPECT_EQ(page.laneCount, 6);
}

TEST_F(BoundControls, PageChangesByCodeReachTheControls) {
    page.laneCount = 20;
    // A plain write to the field tells nobody; this call carries the new value to the bound
    // slider. The toggle below takes the other way, where the binding is asked to read the page
    // again.
    page.BackPropagateValue("laneCount", 20);
    EXPECT_FLOAT_EQ(driver.Widget<Slider>("Canvas/Lanes").Value(), 20.0f);
    page.vibrate = false;
    bindings[2]->Pull();
    EXPECT_FALSE(driver.Widget<Toggle>("Canvas/Vibrate").IsOn());
}

TEST_F(BoundControls, PasswordsAreBoundButNeverLogged) {
    // Typing adds to the text that the binding put there, hence the joined password on the page.
    driver.Type("Canvas/Password", "!x");
    EXPECT_EQ(page.password, "remembered-pw!x");
    bindings[4]->Pull();
    // This shows that the writes were logged at all; without it the next check would also pass on
    // an empty log.
    EXPECT_TRUE(Logged("SetTarget ***"));
    EXPECT_FALSE(Logged("remembered"));
}
