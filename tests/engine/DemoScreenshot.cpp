// The engine demo in a real window (Xvfb or SDL's offscreen video driver):
// its screenshot shows text, icons and images where the scene puts them, and
// a click through the window's input path reaches the button.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "../../tools/lumavell-engine-demo/DemoScene.h"
#include "engine/Driver.h"
#include "engine/Texture.h"
#include "engine/Ui.h"

using namespace Lumavell;
using namespace Lumavell::Engine;

namespace {

Color32 Background() { return Color32::From(EngineDemo::BACKGROUND); }

class DemoWindow : public ::testing::Test {
protected:
    static AppOptions Options() {
        AppOptions o;
        o.title = "engine demo test";
        o.width = 1280;
        o.height = 720;
        o.resizable = false;
        return o;
    }
    DemoWindow() : app(Options()), driver(app) {
        app.RegisterLevel(0, EngineDemo::BuildDemo);
        driver.LoadLevel(0);
        driver.Tick(10);
        shot = driver.Screenshot();
        const char* dir = std::getenv("LUMAVELL_SCREENSHOT_DIR");
        std::filesystem::path out = std::filesystem::path(dir ? dir : ".") / "engine-demo.png";
        shot->SavePng(out);
    }
    // The pixel rectangle of a node in the screenshot (y up, like the texture).
    struct PixelRect {
        int x0, y0, x1, y1;
    };
    PixelRect RectOf(std::string_view path) {
        Node& n = driver.Find(path);
        Rect b = n.WorldBounds();
        Vec2 lo = app.scene.CanvasToScreen(b.Min()), hi = app.scene.CanvasToScreen(b.Max());
        return {std::max(0, static_cast<int>(lo.x) + 1), std::max(0, static_cast<int>(lo.y) + 1),
                std::min(shot->Width(), static_cast<int>(hi.x) - 1),
                std::min(shot->Height(), static_cast<int>(hi.y) - 1)};
    }
    int Count(PixelRect r, auto&& predicate) {
        int n = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) n += predicate(shot->GetPixel(x, y)) ? 1 : 0;
        return n;
    }
    Application app;
    Driver driver;
    std::shared_ptr<Texture> shot;
};

TEST_F(DemoWindow, TextIconsAndImagesAreDrawnWhereTheSceneSaysAndTheRestIsBackground) {
    ASSERT_EQ(shot->Width(), 1280);
    ASSERT_EQ(shot->Height(), 720);
    auto notBackground = [](Color32 p) { return !(p == Background()); };
    // Text: the title and the status line leave ink in their rectangles.
    PixelRect title = RectOf("Canvas/Title");
    EXPECT_GT(Count(title, notBackground), 2000);
    EXPECT_GT(Count(RectOf("Canvas/Status"), notBackground), 500);
    // The colour tag's yellow run and the turning star icon.
    auto yellow = [](Color32 p) { return p.r > 200 && p.g > 160 && p.b < 90; };
    EXPECT_GT(Count(title, yellow), 50);
    EXPECT_GT(Count(RectOf("Canvas/Spinner"), yellow), 300);
    // Images: the swatch is exactly its colour, the checker shows both of its colours.
    PixelRect swatch = RectOf("Canvas/Images/Swatch");
    int area = (swatch.x1 - swatch.x0) * (swatch.y1 - swatch.y0);
    EXPECT_EQ(Count(swatch, [](Color32 p) { return p == Color32::From(EngineDemo::SWATCH); }), area);
    PixelRect checker = RectOf("Canvas/Images/Checker");
    EXPECT_GT(Count(checker, [](Color32 p) { return p == Color32{40, 160, 220, 255}; }), 1000);
    EXPECT_GT(Count(checker, [](Color32 p) { return p == Color32{240, 240, 240, 255}; }), 1000);
    // Widgets: the button's face and the slider's fill.
    auto buttonFace = [](Color32 p) { return p == Color32::From(Ui::DefaultStyle().button); };
    EXPECT_GT(Count(RectOf("Canvas/Controls/Play"), buttonFace), 3000);
    EXPECT_GT(Count(RectOf("Canvas/Controls/Volume/Fill Area/Fill"),
                    [](Color32 p) { return p == Color32::From(Ui::DefaultStyle().accent); }),
              500);
    // Not a blank or garbage frame: an empty corner is the background.
    EXPECT_EQ(Count({1250, 0, 1280, 60}, notBackground), 0);
    // The list is clipped to its viewport: nothing of it below its rectangle.
    PixelRect list = RectOf("Canvas/List");
    EXPECT_EQ(Count({list.x0, list.y0 - 40, list.x1, list.y0 - 2}, notBackground), 0);
}

TEST_F(DemoWindow, ClicksAndTypingGoThroughTheWindowsInputPath) {
    driver.Click("Canvas/Controls/Play");
    EXPECT_EQ(driver.TextOf("Canvas/Status"), "Play clicked");
    driver.Type("Canvas/Controls/Name", "<Ada>");
    driver.Submit();
    EXPECT_EQ(driver.TextOf("Canvas/Status"), "Hello, <Ada>");
    driver.Select("Canvas/Controls/Language", 3);
    EXPECT_EQ(driver.TextOf("Canvas/Status"), "Language: 日本語");
}

// The box of an unchecked toggle is the colour of a dark field, nearly that
// of the screen: its outline is what shows it.
TEST_F(DemoWindow, AnUncheckedToggleIsVisibleOnTheDarkScreen) {
    Color32 bg = Background();
    auto distinct = [bg](Color32 c) {
        return std::abs(c.r - bg.r) + std::abs(c.g - bg.g) + std::abs(c.b - bg.b) > 120;
    };
    for (const char* box : {"Canvas/Controls/Tabs/Easy/Box", "Canvas/Controls/Tabs/Hard/Box"}) {
        ASSERT_FALSE(driver.Find(box).Get("Checkmark").Active()) << box;
        PixelRect r = RectOf(box);
        r = {r.x0 - 1, r.y0 - 1, r.x1 + 1, r.y1 + 1};  // the edge itself
        int perimeter = 2 * ((r.x1 - r.x0) + (r.y1 - r.y0));
        EXPECT_GT(Count(r, distinct), perimeter) << box;
    }
}

// SDL turns text input on with the window; an input method would then take
// the keys of play. It runs only while the text field has the focus.
TEST_F(DemoWindow, TheWindowTakesTextOnlyWhileATextFieldHasTheFocus) {
    EXPECT_FALSE(SDL_IsTextInputActive());
    driver.Click("Canvas/Controls/Name");
    driver.Tick();
    EXPECT_TRUE(SDL_IsTextInputActive());
    driver.Submit();
    EXPECT_FALSE(SDL_IsTextInputActive());
}

}  // namespace
