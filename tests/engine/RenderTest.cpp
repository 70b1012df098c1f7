// What the headless software renderer draws: colours where images are, ink
// where texts are, nothing outside masks, glyphs rasterised once.

#include <gtest/gtest.h>

#include <cmath>

#include "SamplePageSupport.h"
#include "engine/Fonts.h"
#include "engine/TextLayout.h"
#include "engine/Texture.h"

using namespace Lumavell::Engine;
using namespace Lumavell::Engine::Testing;

namespace {

// 640 x 360 pixels over a 1280 x 720 canvas: 0.5 pixels per unit.
class Render : public ::testing::Test {
protected:
    Render() : app(HeadlessOptions()), driver(app) {
        // InkIn counts whatever is not opaque black, so the background has to be exactly that.
        app.scene.clearColor = Color::Black();
        canvas = &app.scene.root.AddChild("Canvas");
        canvas->rect.Fill();
    }
    // The casts truncate to whole pixels: at 0.5 pixels per unit, a canvas x of 200 falls in pixel
    // column 100.
    Color32 PixelAtCanvas(const Texture& shot, Vec2 canvasPoint) {
        Vec2 p = app.scene.CanvasToScreen(canvasPoint);
        return shot.GetPixel(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    // Pixels inside a canvas rectangle that differ from the background.
    int InkIn(const Texture& shot, Rect r) {
        int count = 0;
        // Two units are one pixel here, so each pixel is sampled once: a 600 x 80 rectangle gives
        // 300 x 40 = 12000 samples.
        for (float y = r.y; y < r.y + r.height; y += 2)
            for (float x = r.x; x < r.x + r.width; x += 2)
                if (!(PixelAtCanvas(shot, {x, y}) == Color32{0, 0, 0, 255})) ++count;
        return count;
    }
    // Declared before driver, which is constructed from it; members are built in declaration order
    // and destroyed in reverse.
    Application app;
    Driver driver;
    Node* canvas;
};

TEST_F(Render, ImagesShowTheirColourTintAndGroupAlpha) {
    Node& red = canvas->AddChild("Red");
    red.rect.At({0, 0}).Pos({100, 100}).Size({200, 100});
    red.AddImage({1, 0, 0, 1});
    Node& faded = canvas->AddChild("Faded");
    faded.rect.At({0, 0}).Pos({400, 100}).Size({200, 100});
    faded.AddImage(Color::White());
    faded.AddGroup().alpha = 0.5f;
    driver.Tick();
    auto shot = driver.Screenshot();
    EXPECT_EQ(PixelAtCanvas(*shot, {200, 150}), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(PixelAtCanvas(*shot, {90, 150}), (Color32{0, 0, 0, 255}));
    Color32 half = PixelAtCanvas(*shot, {500, 150});
    // White at alpha 0.5 over black is 255 x 0.5 = 127.5; the tolerance of 2 absorbs rounding.
    EXPECT_NEAR(half.r, 128, 2);
}

TEST_F(Render, TextLeavesInkInsideItsRectOnly) {
    Node& label = canvas->AddChild("Label");
    label.rect.At({0, 0}).Pos({100, 300}).Size({600, 80});
    label.AddText("<b>Hello</b> <color=#00ff00>world</color> \xEF\x80\x85", 48).alignment = TextAlign::MiddleLeft;
    driver.Tick();
    auto shot = driver.Screenshot();
    EXPECT_GT(InkIn(*shot, {100, 300, 600, 80}), 100);
    // The label spans y 300 to 380, so this band of the same size starts 20 units past its edge
    // and catches text that spills over.
    EXPECT_EQ(InkIn(*shot, {100, 400, 600, 80}), 0);
    // The colour tag turns its run green.
    bool green = false;
    // Half-pixel steps visit pixels more than once, which does no harm because the scan stops at
    // the first match. The thresholds want strong green with little red, so blended glyph edges
    // need not match.
    for (float x = 100; x < 700 && !green; x += 1)
        for (float y = 300; y < 380 && !green; y += 1) {
            Color32 p = PixelAtCanvas(*shot, {x, y});
            green = p.g > 200 && p.r < 60;
        }
    EXPECT_TRUE(green);
}

TEST_F(Render, BrokenSizesAndScalesDrawNothingInsteadOfFailing) {
    Node& a = canvas->AddChild("A");
    // NaN makes ordered comparisons false, so a plain "width <= 0" test would not catch it.
    a.rect.sizeDelta = {NAN, 10};
    a.AddImage();
    Node& b = canvas->AddChild("B");
    b.rect.scale = {INFINITY, 1, 1};
    b.AddText("x");
    Node& c = canvas->AddChild("C");
    // Finite, unlike the two cases above, but far too large to fill pixel by pixel. It must be
    // dropped as well, since the probe expects the background at the canvas centre.
    c.rect.sizeDelta = {1e9f, 1e9f};
    c.AddImage();
    driver.Tick();
    auto shot = driver.Screenshot();
    EXPECT_EQ(PixelAtCanvas(*shot, {640, 360}), (Color32{0, 0, 0, 255}));
}

TEST_F(Render, MasksClipTheirChildren) {
    Node& viewport = canvas->AddChild("Viewport");
    viewport.rect.At({0, 0}).Pos({100, 100}).Size({200, 200});
    viewport.mask = true;
    Node& big = viewport.AddChild("Big");
    // Negative insets grow the child by 100 on each side, so it covers 0 to 400 in both directions
    // while the viewport covers 100 to 300. The points (60, 200) and (200, 340) lie inside the
    // child but outside the mask.
    big.rect.Fill(-100, -100, -100, -100);
    big.AddImage({0, 0, 1, 1});
    driver.Tick();
    auto shot = driver.Screenshot();
    EXPECT_EQ(PixelAtCanvas(*shot, {200, 200}), (Color32{0, 0, 255, 255}));
    EXPECT_EQ(PixelAtCanvas(*shot, {60, 200}), (Color32{0, 0, 0, 255}));
    EXPECT_EQ(PixelAtCanvas(*shot, {200, 340}), (Color32{0, 0, 0, 255}));
}

TEST_F(Render, SlicedImagesKeepTheirCornersAndRepeatingTexturesWrap) {
    // Large regions, so the check does not depend on how the renderer samples texel edges.
    auto frame = std::make_shared<Texture>(30, 30, Color32{0, 255, 0, 255});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) frame->SetPixel(x, y, {255, 0, 0, 255});  // the lower-left corner
    frame->filterMode = FilterMode::Point;
    Node& sliced = canvas->AddChild("Sliced");
    sliced.rect.At({0, 0}).Pos({100, 100}).Size({400, 200});
    Image& image = sliced.AddImage();
    image.texture = frame;
    image.type = ImageType::Sliced;
    image.border = {10, 10, 10, 10};
    // A border of 10 texels at 0.25 pixels per unit gives 10 / 0.25 = 40 units, so the red corner
    // covers 100 to 140 on both axes.
    image.pixelsPerUnit = 0.25f;  // the corner is 40 units
    driver.Tick();
    auto shot = driver.Screenshot();
    EXPECT_EQ(PixelAtCanvas(*shot, {120, 120}), (Color32{255, 0, 0, 255}));
    // Tells slicing from plain stretching: stretched, the red third would reach about x 233 and y
    // 167 and cover this point.
    EXPECT_EQ(PixelAtCanvas(*shot, {160, 160}), (Color32{0, 255, 0, 255}));
    // Inside the lower-right corner, which starts at x 460 and has to show its own green texels.
    EXPECT_EQ(PixelAtCanvas(*shot, {480, 120}), (Color32{0, 255, 0, 255}));

    // A strip, yellow below and cyan above, shown over twice its window repeats.
    auto strip = std::make_shared<Texture>(10, 20, Color32{0, 255, 255, 255});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) strip->SetPixel(x, y, {255, 255, 0, 255});
    strip->filterMode = FilterMode::Point;
    strip->wrapMode = WrapMode::Repeat;
    // Hidden because it overlaps the area that the repeating image is drawn in.
    sliced.SetActive(false);
    Node& repeat = canvas->AddChild("Repeat");
    repeat.rect.At({0, 0}).Pos({100, 100}).Size({100, 400});
    repeat.AddImage().texture = strip;
    // A window two textures high over 400 units makes each copy 200 units tall: yellow from 100 to
    // 200, cyan to 300, yellow to 400, cyan to 500. Each probe below sits in the middle of one
    // band.
    repeat.image->uvRect = {0, 0, 1, 2};
    driver.Tick();
    shot = driver.Screenshot();
    EXPECT_EQ(PixelAtCanvas(*shot, {150, 150}), (Color32{255, 255, 0, 255}));
    EXPECT_EQ(PixelAtCanvas(*shot, {150, 250}), (Color32{0, 255, 255, 255}));
    EXPECT_EQ(PixelAtCanvas(*shot, {150, 350}), (Color32{255, 255, 0, 255}));
    EXPECT_EQ(PixelAtCanvas(*shot, {150, 450}), (Color32{0, 255, 255, 255}));
}

TEST_F(Render, UnchangedTextIsNotLaidOutOrRasterisedAgain) {
    Node& label = canvas->AddChild("Label");
    label.rect.Size({400, 60});
    label.AddText("Score 1,234", 30);
    driver.Tick();
    // Kept as a raw pointer to compare identity: if idle ticks built a new layout object, the
    // address would be expected to differ.
    auto layout = label.text->layout.get();
    std::size_t glyphs = Fonts::Shared().CachedGlyphCount();
    driver.Tick(3);
    EXPECT_EQ(label.text->layout.get(), layout);
    EXPECT_EQ(Fonts::Shared().CachedGlyphCount(), glyphs);
    // A copy, because the layout is expected to be rebuilt in place: the check after the change
    // reads the new text through the same pointer.
    std::string before = layout->text;
    label.text->text = "Score 4,321";  // the same glyphs in another order
    driver.Tick();
    EXPECT_NE(layout->text, before);
    EXPECT_EQ(Fonts::Shared().CachedGlyphCount(), glyphs);
}

TEST(TextLayoutTest, WrapsAtSpacesAndSplitsIconsToTheIconFont) {
    Text t;
    t.text = "one two three four five six";
    t.fontSize = 20;
    t.alignment = TextAlign::UpperLeft;
    TextLayout layout;
    BuildTextLayout(t, {0, 0, 120, 200}, 1, layout);
    EXPECT_GE(layout.lineCount, 3);
    EXPECT_LE(layout.preferredSize.x, 120);
    // Quads may pass the 120 limit by one unit, while the measured width above has to keep to it
    // exactly.
    for (auto& q : layout.quads) EXPECT_LE(q.rect.x + q.rect.width, 121);

    t.wrap = false;
    // Built into the same object on purpose: the earlier lines must be replaced, not added to.
    BuildTextLayout(t, {0, 0, 120, 200}, 1, layout);
    EXPECT_EQ(layout.lineCount, 1);

    // An icon code point draws the icon font's glyph, not the text font's empty box.
    const Glyph& icon = Fonts::Shared().GetGlyph(FontFace::Icon, 32, 0xF00C);
    const Glyph& box = Fonts::Shared().GetGlyph(FontFace::Regular, 32, 0xF00C);
    ASSERT_NE(icon.texture, nullptr);
    Text check;
    // The UTF-8 form of U+F00C, the code point looked up above.
    check.text = "\xEF\x80\x8C";
    check.fontSize = 32;
    BuildTextLayout(check, {0, 0, 100, 100}, 1, layout);
    ASSERT_EQ(layout.quads.size(), 1u);
    EXPECT_EQ(layout.quads[0].texture, icon.texture);
    EXPECT_NE(layout.quads[0].texture, box.texture);
}

TEST(TextLayoutTest, CharactersTheTextFontLacksComeFromTheFallbackFont) {
    Fonts& fonts = Fonts::Shared();
    if (fonts.FaceFor(U'\u65E5', false) != FontFace::Fallback) GTEST_SKIP() << "no fallback font installed";
    EXPECT_EQ(fonts.FaceFor(U'a', true), FontFace::Bold);
    EXPECT_EQ(fonts.FaceFor(U'\u2022', false), FontFace::Regular);  // DejaVu has the bullet
    Text t;
    t.text = "日本語 ok";
    TextLayout layout;
    BuildTextLayout(t, {0, 0, 400, 100}, 1, layout);
    // Three fallback characters plus "o" and "k" make five quads; the space makes none. Index 3 is
    // therefore the "o".
    ASSERT_EQ(layout.quads.size(), 5u);
    // The text leaves its font size unset, so the 24 here has to match the default for the
    // pointers to agree.
    EXPECT_EQ(layout.quads[0].texture, fonts.GetGlyph(FontFace::Fallback, 24, U'\u65E5').texture);
    EXPECT_EQ(layout.quads[3].texture, fonts.GetGlyph(FontFace::Regular, 24, U'o').texture);
}

TEST(TextLayoutTest, TheGlyphCacheStartsOverPastItsBudgetWhileLayoutsKeepTheirGlyphs) {
    Fonts& fonts = Fonts::Shared();
    // The fonts object is shared by the whole process, so the budget is saved and put back before
    // the ASSERT below, which could leave the function early.
    std::size_t budget = fonts.glyphPixelBudget;
    Text t;
    t.text = "Budget";
    TextLayout kept;
    BuildTextLayout(t, {0, 0, 400, 100}, 1, kept);
    fonts.glyphPixelBudget = 1;
    // Thirty sizes are thirty different glyphs. With a budget of one pixel the cache has to drop
    // them repeatedly, so fewer than five remain.
    for (int size = 10; size < 40; ++size) fonts.GetGlyph(FontFace::Regular, size, U'W');
    EXPECT_LT(fonts.CachedGlyphCount(), 5u);
    fonts.glyphPixelBudget = budget;
    ASSERT_FALSE(kept.quads.empty());
    EXPECT_GT(kept.quads[0].texture->Width(), 0);  // still alive
}

TEST(TextLayoutTest, EllipsisCutsWhatDoesNotFit) {
    // Fetched at the size used below, so that comparing texture pointers identifies the dots.
    const Glyph& dots = Fonts::Shared().GetGlyph(FontFace::Regular, 20, U'\u2026');
    Text t;
    t.text = "A very long song title that will not fit";
    t.fontSize = 20;
    t.wrap = false;
    t.ellipsis = true;
    t.alignment = TextAlign::MiddleLeft;
    TextLayout layout;
    BuildTextLayout(t, {0, 0, 150, 30}, 1, layout);
    ASSERT_FALSE(layout.quads.empty());
    EXPECT_EQ(layout.quads.back().texture, dots.texture);
    EXPECT_LE(layout.preferredSize.x, 150);
    for (auto& q : layout.quads) EXPECT_LE(q.rect.x + q.rect.width, 151);

    // Wrapped: the lines below the rectangle go, the last one kept ends in the dots.
    t.wrap = true;
    BuildTextLayout(t, {0, 0, 150, 50}, 1, layout);
    // The title needs more lines than 50 units can hold at this size, and lineCount covers only
    // those kept.
    EXPECT_EQ(layout.lineCount, 2);
    EXPECT_EQ(layout.quads.back().texture, dots.texture);

    // Text that fits is left alone.
    t.text = "Short";
    BuildTextLayout(t, {0, 0, 150, 50}, 1, layout);
    EXPECT_NE(layout.quads.back().texture, dots.texture);
}

TEST(TextLayoutTest, MarkupSizeChangesTheLineHeight) {
    Text small, big;
    small.text = "Grade";
    big.text = "<size=48>Grade</size>";
    Vec2 a = MeasureText(small, 0), b = MeasureText(big, 0);
    // The tag asks for 48 against a default of 24, so both ratios should be near 2; 1.5 leaves
    // room for rounding in the font metrics.
    EXPECT_GT(b.y, a.y * 1.5f);
    EXPECT_GT(b.x, a.x * 1.5f);
}

}  // namespace
