/*
 * Builds block templates from pictures and sizing modes into a tree of nodes and checks the
 * rectangles, anchors and colours that come out. The first two tests drive BuildBlocks and read
 * its result from the returned list or by name under the root they passed in. The other two cover
 * the sprite sheet builder, where a picture's name decides the name of the object made for it.
 * There BuildSprites fills the root first, and UpdateSprites then finds those objects again and
 * resizes them in place, so it needs a root that was built before.
 */
#include "gameplay/screens/GameplayBlockBuilder.h"

#include <gtest/gtest.h>

#include "toolkit/Log.h"

using namespace Lumavell::Levels::Gameplay;
using Lumavell::Engine::ImageType;
using Lumavell::Engine::Node;
using Lumavell::Engine::Texture;
using Lumavell::Engine::Vec2;

namespace {

std::shared_ptr<Texture> Picture(int width, int height) { return std::make_shared<Texture>(width, height); }

// Compares the axes separately, so a failure names the rectangle property and shows which of x and
// y is wrong. The second check still runs when the first fails.
void ExpectVec(Vec2 actual, Vec2 expected, const char* what) {
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
}

}  // namespace

TEST(GameplayBlockBuilder, TemplatesStandOnTheJudgeLineWithTheirImagesSizedByType) {
    struct Case {
        BlockSizingType sizing;
        Vec2 anchorMin, anchorMax, size;
        ImageType type;
    };
    // A 40 x 20 picture in a block 100 wide; y is the image's vertical anchor (0.5 for the short block).
    const Case cases[] = {
        {BlockSizingType::FIXED, {0.5f, 0.5f}, {0.5f, 0.5f}, {40, 20}, ImageType::Simple},
        {BlockSizingType::STRECHED_PRESERVE_WIDTH, {0.5f, 0}, {0.5f, 1}, {40, 0}, ImageType::Simple},
        {BlockSizingType::STRECHED_PRESERVE_RATIO, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, ImageType::Simple},
        {BlockSizingType::SLICED_PRESERVE_HEIGHT, {0, 0.5f}, {1, 0.5f}, {0, 20}, ImageType::Sliced},
        {BlockSizingType::TILED_PRESERVE_WIDTH, {0.5f, 0}, {0.5f, 1}, {40, 0}, ImageType::Tiled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sizing));
        GameplayBlockBuilder builder;
        // Half alpha differs from an opaque colour, so the last check of the loop proves that the
        // material's colour reached the image.
        builder.material = {1, 1, 1, 0.5f};
        builder.shortBlock = {Picture(40, 20), c.sizing, {4, 4, 4, 4}};
        Node root;
        const std::vector<Node*> built = builder.BuildBlocks(root);
        // Guards the index below: the short block is the second of the three templates.
        ASSERT_EQ(built.size(), 3u);
        const Node& shortRoot = *built[1];
        EXPECT_EQ(shortRoot.name, "ShortBlock");
        ExpectVec(shortRoot.rect.anchoredPosition, {400, 80}, "position");
        ExpectVec(shortRoot.rect.pivot, {0.5f, 0}, "pivot");
        ExpectVec(shortRoot.rect.sizeDelta, {100, 0}, "root size");
        const Node& image = shortRoot.Get("Image");
        ExpectVec(image.rect.anchorMin, c.anchorMin, "anchorMin");
        ExpectVec(image.rect.anchorMax, c.anchorMax, "anchorMax");
        // Keeping the ratio fills the block's width of 100, so the height is 100 * 20 / 40 = 50.
        // On an axis whose anchors run from 0 to 1 the expected delta is 0, since the anchors
        // already span it.
        ExpectVec(image.rect.sizeDelta, c.size, "size");
        EXPECT_EQ(image.image->type, c.type);
        EXPECT_FALSE(image.image->raycastTarget);
        EXPECT_FLOAT_EQ(image.image->color.a, 0.5f);
    }
}

TEST(GameplayBlockBuilder, TheLongBlockHasATopOnlyWithAPictureAndBadSizingBuildsNothing) {
    GameplayBlockBuilder builder;
    builder.longBlockBottom = {Picture(100, 30), BlockSizingType::STRECHED_PRESERVE_RATIO, {}};
    Node root;
    builder.BuildBlocks(root);
    const Node& longRoot = root.Get("LongBlock");
    ExpectVec(longRoot.rect.sizeDelta, {100, 200}, "long size");
    // The long block's parts are told apart by their vertical anchor: 0 for the bottom, 0.5 for
    // the fill and 1 for the top.
    EXPECT_FLOAT_EQ(longRoot.Get("Bottom").rect.anchorMin.y, 0);
    EXPECT_FLOAT_EQ(longRoot.Get("Fill").rect.anchorMin.y, 0.5f);
    // A picture without width keeps no proportions: no height rather than a division by zero.
    EXPECT_FLOAT_EQ(longRoot.Get("Fill").rect.sizeDelta.y, 0);
    EXPECT_EQ(longRoot.Find("Top"), nullptr);

    builder.longBlockTop = {Picture(10, 10), BlockSizingType::FIXED, {}};
    // A fresh root, so that looking up "LongBlock" cannot find the template of the first build.
    Node withTop;
    builder.BuildBlocks(withTop);
    EXPECT_FLOAT_EQ(withTop.Get("LongBlock/Top").rect.anchorMin.y, 1);

    // 7 is none of the sizing modes. The long block's settings are still good, yet the checks
    // below expect the throw to leave no template behind in the root.
    builder.instantBlock.sizing = static_cast<BlockSizingType>(7);
    Node bad;
    EXPECT_THROW(builder.BuildBlocks(bad), std::invalid_argument);
    EXPECT_EQ(bad.ChildCount(), 0u);
}

TEST(GameplayBrisoraBlockBuilder, SheetNamesGiveObjectNamesAfterThreePrefixPieces) {
    struct Case {
        const char* picture;
        const char* object;
    };
    for (const Case c : {Case{"a-b-c-long-start", "LongStart"}, Case{"pack-set-v1-instant", "Instant"},
                         Case{"a-b-c--short-c", "ShortC"}, Case{"a-b-c-Long-fill", "LongFill"}}) {
        // The first three pieces between dashes are dropped, and the rest are capitalised and
        // joined. An empty piece adds nothing: "a-b-c--short-c" leaves "", "short" and "c", which
        // give "ShortC".
        EXPECT_EQ(GameplayBrisoraBlockBuilder::ObjectName(c.picture), c.object);
    }
    for (const char* nothing : {"a-b-c", "a-b-c-", "short", ""}) {
        EXPECT_THROW(GameplayBrisoraBlockBuilder::ObjectName(nothing), std::invalid_argument) << nothing;
    }
}

TEST(GameplayBrisoraBlockBuilder, SpritesAreRedKeepingAlphaAndUpdateScalesAndPivots) {
    Systemf::Log::SetEcho(false);
    GameplayBrisoraBlockBuilder builder;
    builder.material = {1, 1, 1, 0.25f};
    // The last pair is the pivot in pixels of the picture, which UpdateSprites divides by the
    // picture's size.
    builder.sprites = {{"x-y-z-short", Picture(64, 32), {16, 8}}, {"x-y-z-long-end", Picture(50, 10), {25, 0}}};
    Node root;
    const std::vector<Node*> built = builder.BuildSprites(root);
    ASSERT_EQ(built.size(), 2u);
    const Node& image = root.Get("Short/Image");
    ExpectVec(image.rect.sizeDelta, {64, 32}, "native size");
    EXPECT_FLOAT_EQ(image.image->color.r, 1);
    EXPECT_FLOAT_EQ(image.image->color.g, 0);
    EXPECT_FLOAT_EQ(image.image->color.a, 0.25f);

    builder.scale = {2, 0.5f};
    root.Get("LongEnd").Detach();  // gone objects are skipped
    builder.UpdateSprites(root);
    // The scale applies to the native size: 64 * 2 = 128 and 32 * 0.5 = 16. The pivot ignores the
    // scale: 16 / 64 and 8 / 32 are both 0.25.
    ExpectVec(image.rect.sizeDelta, {128, 16}, "scaled size");
    ExpectVec(image.rect.pivot, {0.25f, 0.25f}, "normalised pivot");
    Systemf::Log::SetEcho(true);
}
