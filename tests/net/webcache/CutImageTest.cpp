/*
 * Checks how a picture is cut to an aspect ratio with rounded corners, and how the key of such a
 * cut is built. The tests cut small pictures whose colours encode their coordinates, so a pixel of
 * the result shows which source pixel it was copied from. They cover the centred crop, the
 * feathered corners, extreme ratios and radii, refused sizes, and numbers that don't fit into a
 * key.
 */
#include "net/webcache/CutImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Lumavell;
using Engine::Color32;
using Net::CutImage;

namespace {

// A picture whose every pixel tells where it came from.
Engine::Texture Numbered(int w, int h) {
    // Red holds x and green holds y in 8 bits, so the positions are distinct only for sides up to
    // 256.
    Engine::Texture t(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t.SetPixel(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255});
    return t;
}

TEST(CutImageTest, ATwoToOneFrameTakesTheMiddleRowsAndFeathersEachCorner) {
    // The width stays 100 and the height becomes 100 * 1 / 2 = 50. The 50 rows left over are split
    // evenly, so the cut starts at row 25.
    auto cut = CutImage(Numbered(100, 100), 2, 1, 0);
    ASSERT_EQ(cut->Width(), 100);
    ASSERT_EQ(cut->Height(), 50);
    EXPECT_EQ(cut->wrapMode, Engine::WrapMode::Mirror);
    EXPECT_EQ(cut->GetPixel(10, 0), (Color32{10, 25, 7, 255}));   // row 25 of the source
    EXPECT_EQ(cut->GetPixel(10, 49), (Color32{10, 74, 7, 255}));  // to row 74
    // (1 - 0.7071) * 255 is 74.7, which rounds to 75.
    const std::uint8_t feathered = static_cast<std::uint8_t>(std::lround((1 - std::sqrt(0.5)) * 255));
    const int corners[4][2] = {{0, 0}, {99, 0}, {0, 49}, {99, 49}};
    for (auto [x, y] : corners) {
        Color32 c = cut->GetPixel(x, y);
        EXPECT_EQ(c.a, feathered) << x << "," << y;
        EXPECT_EQ(c.r, x);  // the colour stays
        // The neighbours one step inwards from the corner: 1 from the left or top edge, 98 or 48
        // from the right or bottom one.
        const int ix = x == 0 ? 1 : 98, iy = y == 0 ? 1 : 48;
        EXPECT_EQ(cut->GetPixel(ix, y), Net::CUT_CLEAR);
        EXPECT_EQ(cut->GetPixel(x, iy), Net::CUT_CLEAR);
        EXPECT_EQ(cut->GetPixel(ix, iy), Net::CUT_CLEAR);
    }
    EXPECT_EQ(cut->GetPixel(2, 0).a, 255);
}

// Every frame stays inside the picture and leaves its middle untouched.
TEST(CutImageTest, OddFramesAndRadiiStayInsideThePicture) {
    struct Case {
        int w, h;
        float x, y, radius;
        int cutW, cutH;
    } cases[] = {
        {64, 64, 1000, 1, 4, 64, 1},                                 // a frame much thinner than a pixel row
        {64, 64, 1, 1000, 4, 1, 64},  {64, 32, 1, 1, 1e6f, 32, 32},  // radius beyond half the frame
        {64, 32, 32, 32, 16, 32, 32},                                // radius of exactly half
        {1, 1, 3, 2, 0.5f, 1, 1},     {3, 3, 1, 1, std::numeric_limits<float>::infinity(), 3, 3},
        {40, 30, 4, 3, -5, 40, 30},  // a negative radius rounds nothing
    };
    // At 1000:1 a 64 pixel wide picture would get 0.064 rows, and the result is held at one row.
    // At 3:2 a single pixel stays a single pixel.
    for (const Case& c : cases) {
        auto cut = CutImage(Numbered(c.w, c.h), c.x, c.y, c.radius);
        EXPECT_EQ(cut->Width(), c.cutW) << c.w << "x" << c.h << " for " << c.x << ":" << c.y;
        EXPECT_EQ(cut->Height(), c.cutH) << c.w << "x" << c.h << " for " << c.x << ":" << c.y;
    }
    auto round = CutImage(Numbered(64, 32), 1, 1, 1e6f);  // a disc: the middle stays, the corners go
    EXPECT_EQ(round->GetPixel(16, 16).a, 255);
    EXPECT_EQ(round->GetPixel(0, 0), Net::CUT_CLEAR);
    auto negative = CutImage(Numbered(40, 30), 4, 3, -5);
    EXPECT_EQ(negative->GetPixel(0, 0).a, 255);
}

TEST(CutImageTest, AFrameWithoutSizeIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN needs its own cases, since every ordered comparison with it is false and a plain `<= 0`
    // test would let it pass.
    const float sizes[][3] = {{0, 10, 1}, {10, 0, 1}, {-1, 10, 1}, {nan, 1, 1}, {inf, 1, 1}, {10, 10, nan}};
    for (const auto& s : sizes) EXPECT_THROW(CutImage(Numbered(8, 8), s[0], s[1], s[2]), std::invalid_argument);
}

TEST(CutImageTest, KeysTruncateEachNumber) {
    // Fractions are cut off, not rounded: 99.9 gives 99. Below, -0.5 becomes 0 without a sign,
    // 1e30 is held at 10^15 and NaN becomes 0.
    EXPECT_EQ(Net::BuildCutKey("cover.jpg", 99.9f, 50.5f, 8.9f), "cover.jpg-cut99x50-8.png");
    EXPECT_EQ(Net::BuildCutKey("k", -0.5f, 1e30f, std::numeric_limits<float>::quiet_NaN()),
              "k-cut0x1000000000000000-0.png");
}

}  // namespace
