/*
 * Loads one level whose nodes are sized by layout behaviours, and checks the sizes in a tall
 * window and again after a resize to a wide one. The watcher turns the window size into a canvas
 * size, which the background scaler uses, while the content scaler sets the body and the padding
 * around it. Sizes are read two frames after each change.
 */
#include <gtest/gtest.h>

#include "app/LayoutBehaviours.h"
#include "engine/Driver.h"
#include "toolkit/Log.h"

using namespace Lumavell;
using namespace Lumavell::Engine;

TEST(LayoutBehaviours, FollowTheWindowSize) {
    Systemf::Log::SetEcho(false);
    AppOptions o;
    o.headless = true;
    o.width = 1080;
    o.height = 1920;
    o.referenceSize = {720, 1280};
    // The canvas keeps the reference width: a window 1080 wide is scaled by 1.5, which makes the
    // canvas 720 by 1280.
    o.matchHeight = false;
    Application app(o);
    Driver driver(app);
    CanvasSizeWatcherBehaviour* watcher = nullptr;
    ScreenContentScalerBehaviour* content = nullptr;
    app.RegisterLevel(0, [&](Application& a) {
        Node& canvas = a.scene.root.AddChild("Canvas");
        canvas.rect.Fill();
        Node& up = canvas.AddChild("PaddingUp");
        up.rect.anchorMin = {0, 1};
        up.rect.anchorMax = {1, 1};
        Node& down = canvas.AddChild("PaddingDown");
        Node& body = canvas.AddChild("Content");
        Node& background = canvas.AddChild("Background");
        watcher = &a.Add(std::make_unique<CanvasSizeWatcherBehaviour>(a, Uif::Vector2{720, 1280}, false));
        a.Add(std::make_unique<BackgroundImageScalerBehaviour>(watcher->watcher, background,
                                                               std::make_shared<Texture>(64, 64)));
        content = &a.Add(std::make_unique<ScreenContentScalerBehaviour>(a, canvas, up, down, body));
    });
    driver.LoadLevel(0);
    driver.Tick(2);
    EXPECT_EQ(watcher->watcher.canvasSize, (Uif::Vector2{720, 1280}));
    // A square picture on the tall canvas takes its height and overflows sideways.
    EXPECT_EQ(driver.Find("Canvas/Background").rect.sizeDelta, (Vec2{1280, 1280}));
    // The content is kept at 16:9 of the canvas width, here 720 * 9 / 16 = 405.
    float canvasWidth = driver.Find("Canvas").Size().x;
    EXPECT_FLOAT_EQ(driver.Find("Canvas/Content").rect.sizeDelta.y, canvasWidth * 9 / 16);

    // With the width still held at 720, the canvas becomes 405 high. The square picture now takes
    // its size from the width, and content 405 high leaves no room for padding.
    app.Resize(1920, 1080);
    driver.Tick(2);
    EXPECT_FLOAT_EQ(watcher->watcher.canvasAspect, 16.0f / 9);
    EXPECT_FLOAT_EQ(driver.Find("Canvas/Background").rect.sizeDelta.x, 720.0f);
    EXPECT_EQ(driver.Find("Canvas/PaddingUp").rect.sizeDelta.y, 0.0f);
    Systemf::Log::SetEcho(true);
}
