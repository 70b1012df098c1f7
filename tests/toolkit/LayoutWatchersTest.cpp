/*
 * Checks the layout classes that turn a screen size into canvas, background and content sizes, and
 * the tuple and assertion helpers. Each layout test feeds in sizes and observes the results
 * through a subscribed event or an assigned callback. Log echo is a process-wide switch, so the
 * tests that silence it turn it back on before they end.
 */
#include "toolkit/Assert.h"
#include "toolkit/CanvasSizeWatcher.h"
#include "toolkit/Log.h"
#include "toolkit/Tuple.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

using namespace Uif;

TEST(CanvasSizeWatcher, RecalculatesOnlyWhenTheScreenChanges) {
    Systemf::Log::SetEcho(false);
    CanvasSizeWatcher watcher({720, 1280}, false);
    int raised = 0;
    Vector2 seen;
    watcher.CanvasSizeChange.Subscribe([&](Vector2 size, float) {
        ++raised;
        seen = size;
    });
    watcher.Update(1080, 1920);
    // With false the canvas keeps the 720 width and derives its height: 720 * 1920 / 1080 = 1280.
    EXPECT_EQ(watcher.canvasSize, (Vector2{720, 1280}));
    EXPECT_FLOAT_EQ(watcher.canvasAspect, 0.5625f);
    watcher.Update(1080, 1920);
    watcher.Update(0, 0);  // minimised: nothing to lay out
    // Only the first call counts: the second repeats the size and the third has no area.
    EXPECT_EQ(raised, 1);
    watcher.Update(1080, 2340);
    EXPECT_EQ(raised, 2);
    EXPECT_FLOAT_EQ(seen.y, 720.0f * 2340 / 1080);

    CanvasSizeWatcher byHeight({720, 1280}, true);
    byHeight.Update(2560, 1440);
    // With true the height of 1280 is kept and the width follows the 16:9 screen, about 2275.6.
    EXPECT_FLOAT_EQ(byHeight.canvasSize.x, 1280.0f * 16 / 9);
    EXPECT_FLOAT_EQ(byHeight.canvasSize.y, 1280.0f);
    Systemf::Log::SetEcho(true);
}

TEST(BackgroundImageScaler, CoversTheCanvasOverflowingOneSide) {
    // A square picture on a tall canvas takes the height and overflows sideways.
    EXPECT_EQ(BackgroundImageScaler::CoverSize({720, 1280}, 0.5625f, 1.0f), (Vector2{1280, 1280}));
    // A wide picture on a wider canvas takes the width.
    EXPECT_EQ(BackgroundImageScaler::CoverSize({1600, 800}, 2.0f, 1.0f), (Vector2{1600, 1600}));
    EXPECT_EQ(BackgroundImageScaler::CoverSize({720, 1280}, 0.5625f, std::nullopt), (Vector2{720, 1280}));

    Systemf::Log::SetEcho(false);
    CanvasSizeWatcher watcher({720, 1280}, false);
    watcher.Update(1080, 1920);
    BackgroundImageScaler scaler;
    scaler.sizeWatcher = &watcher;
    scaler.spriteAspect = 1.0f;
    Vector2 applied;
    scaler.applySize = [&](Vector2 s) { applied = s; };
    scaler.Enable();
    EXPECT_EQ(applied, (Vector2{1280, 1280}));
    // The canvas becomes 720 x 405, so the square picture now has to take the width.
    watcher.Update(1920, 1080);
    EXPECT_FLOAT_EQ(applied.x, 720.0f);
    scaler.Disable();
    watcher.Update(1080, 1920);
    // Still subscribed, the scaler would have gone back to 1280 here.
    EXPECT_FLOAT_EQ(applied.x, 720.0f);
    Systemf::Log::SetEcho(true);
}

TEST(ScreenContentScaler, TallScreenGetsA16By9BandWithPadding) {
    ScreenContentScaler scaler;
    float content = 0, padding = -1;
    int changes = 0;
    scaler.applySizes = [&](float c, float p) {
        content = c;
        padding = p;
    };
    scaler.ScreenSizeChange.Subscribe([&] { ++changes; });
    scaler.Update(1080, 2340, {1080, 2340});
    // The band is 1080 * 9 / 16 = 607.5, and the rest is halved: (2340 - 607.5) / 2 = 866.25.
    EXPECT_FLOAT_EQ(content, 607.5f);
    EXPECT_FLOAT_EQ(padding, 866.25f);
    scaler.Update(1080, 2340, {1080, 2340});
    EXPECT_EQ(changes, 1);
    // Nearly 16:9: the padding would be under 50 units, so there is none.
    scaler.Update(1920, 1160, {1920, 1160});
    // (1160 - 1080) / 2 = 40 falls under the limit.
    EXPECT_EQ(padding, 0.0f);
    EXPECT_FLOAT_EQ(content, 1080.0f);
}

TEST(SystemfTuple, EqualityHashAndAssert) {
    auto a = Systemf::TupleFactory::Create(std::string("Play"), std::string("fr"), std::string("ui.app"));
    auto b = Systemf::TupleFactory::Create(std::string("Play"), std::string("fr"), std::string("ui.app"));
    EXPECT_EQ(a, b);
    std::unordered_map<decltype(a), int, Systemf::TupleHash> cache{{a, 1}};
    // Finding a's entry by b works only if equal tuples also hash alike.
    EXPECT_EQ(cache.at(b), 1);
    EXPECT_NO_THROW(Systemf::Assert::Equal(3, 3));
    try {
        Systemf::Assert::Equal(3, 4);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Assertion failed, expecting 3 but got 4");
    }
}
