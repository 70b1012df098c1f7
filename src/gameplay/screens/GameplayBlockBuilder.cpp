/*
 * Builds node trees from pictures for two kinds of authoring input. BuildBlocks makes one root per
 * block template and lets ChildImage turn each picture's sizing type into anchors and a size.
 * BuildSprites makes one object per sheet picture under a name derived by ObjectName, and
 * UpdateSprites later finds those objects by the same derived name to resize and pivot them. Both
 * build methods test their input before adding the first node.
 */
#include "gameplay/screens/GameplayBlockBuilder.h"

#include <cctype>
#include <stdexcept>

#include "toolkit/Format.h"
#include "toolkit/Log.h"
#include "toolkit/MultiGraphicColorSettable.h"

namespace Lumavell::Levels::Gameplay {

using Engine::Node;
using Engine::Vec2;

namespace {

Vec2 NativeSize(const BlockPicture& picture) { return picture.texture ? picture.texture->Size() : Vec2{0, 0}; }

// A template root: anchored at the builder's bottom-left corner, pivot at its bottom centre.
Node& TemplateRoot(Node& builder, std::string_view name, Vec2 position, Vec2 size) {
    Node& root = builder.AddChild(std::string(name));
    root.rect.anchorMin = root.rect.anchorMax = {0, 0};
    root.rect.pivot = {0.5f, 0};
    root.rect.anchoredPosition = position;
    root.rect.sizeDelta = size;
    return root;
}

// `y` is the height of the anchor within the parent, from 0 at the bottom to 1 at the top; the two
// sizing types that span the full height ignore it. Where the anchors lie apart, sizeDelta is
// added to the span between them, so a 0 there means exactly as large as the parent.
void ChildImage(Node& parent, std::string_view name, const BlockPicture& picture, float y, float parentWidth,
                Engine::Color material) {
    Node& child = parent.AddChild(std::string(name));
    Engine::Image& image = child.AddImage(material);
    image.texture = picture.texture;
    image.raycastTarget = false;
    const Vec2 native = NativeSize(picture);
    Engine::RectTransform& rect = child.rect;
    rect.anchoredPosition = {0, 0};
    switch (picture.sizing) {
        case BlockSizingType::FIXED:
            rect.anchorMin = rect.anchorMax = {0.5f, y};
            rect.sizeDelta = native;
            break;
        case BlockSizingType::STRECHED_PRESERVE_WIDTH:
        case BlockSizingType::TILED_PRESERVE_WIDTH:
            rect.anchorMin = {0.5f, 0};
            rect.anchorMax = {0.5f, 1};
            rect.sizeDelta = {native.x, 0};
            if (picture.sizing == BlockSizingType::TILED_PRESERVE_WIDTH) image.type = Engine::ImageType::Tiled;
            break;
        // With a parent width of 100, a picture of 200 by 50 becomes 100 by 25.
        case BlockSizingType::STRECHED_PRESERVE_RATIO:
            rect.anchorMin = rect.anchorMax = {0.5f, y};
            // A picture with no width has no proportions to keep.
            rect.sizeDelta = {parentWidth, native.x > 0 ? parentWidth * native.y / native.x : 0};
            break;
        // The anchors span the parent's width at height y, so only the height comes from the
        // picture; the border tells which edges keep their size when the middle is stretched.
        case BlockSizingType::SLICED_PRESERVE_HEIGHT:
            rect.anchorMin = {0, y};
            rect.anchorMax = {1, y};
            rect.sizeDelta = {0, native.y};
            image.type = Engine::ImageType::Sliced;
            image.border = picture.border;
            break;
        // BuildBlocks has already refused such values, so this is a second guard for ChildImage
        // itself.
        default:
            throw std::invalid_argument(
                Systemf::Format("Block sizing type {0} of the image \"{1}\" is not one of the five",
                                static_cast<int>(picture.sizing), name));
    }
}

// Splits at each dash and keeps empty pieces: "a--b" gives "a", "" and "b". Even an empty name
// gives one piece, an empty one.
std::vector<std::string> Pieces(std::string_view name) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (true) {
        const std::size_t dash = name.find('-', from);
        pieces.emplace_back(name.substr(from, dash == std::string_view::npos ? std::string_view::npos : dash - from));
        if (dash == std::string_view::npos) break;
        from = dash + 1;
    }
    return pieces;
}

}  // namespace

std::vector<Node*> GameplayBlockBuilder::BuildBlocks(Node& builder) const {
    // Checked before anything is built, so a bad picture leaves no half-made templates.
    for (const BlockPicture* picture : {&instantBlock, &shortBlock, &longBlockBottom, &longBlockFill, &longBlockTop}) {
        // The unsigned cast lets one comparison catch both ends: -1 turns into a huge number and
        // is refused like 5. The test relies on TILED_PRESERVE_WIDTH being the largest value of
        // the enum.
        if (static_cast<std::uint32_t>(picture->sizing) >
            static_cast<std::uint32_t>(BlockSizingType::TILED_PRESERVE_WIDTH)) {
            throw std::invalid_argument(
                Systemf::Format("Block sizing type {0} is not one of the five", static_cast<int>(picture->sizing)));
        }
    }
    // The roots stand 200 apart with their pivots at the centre, so at the default width of 100
    // there is a gap of 100 between neighbours, and widths above 200 make them overlap.
    Node& instant = TemplateRoot(builder, INSTANT_BLOCK_NAME, {200, judgeLineHeight}, {blockWidth, 0});
    ChildImage(instant, CHILD_IMAGE_NAME, instantBlock, 0.5f, blockWidth, material);
    Node& shortRoot = TemplateRoot(builder, SHORT_BLOCK_NAME, {400, judgeLineHeight}, {blockWidth, 0});
    ChildImage(shortRoot, CHILD_IMAGE_NAME, shortBlock, 0.5f, blockWidth, material);
    Node& longRoot = TemplateRoot(builder, LONG_BLOCK_NAME, {600, judgeLineHeight}, {blockWidth, longBlockHeight});
    // The fill is added first so that the bottom and top images, added later, lie over its ends.
    ChildImage(longRoot, CHILD_IMAGE_FILL_NAME, longBlockFill, 0.5f, blockWidth, material);
    ChildImage(longRoot, CHILD_IMAGE_BOTTOM_NAME, longBlockBottom, 0, blockWidth, material);
    if (longBlockTop.texture) ChildImage(longRoot, CHILD_IMAGE_TOP_NAME, longBlockTop, 1, blockWidth, material);
    return {&instant, &shortRoot, &longRoot};
}

std::string GameplayBrisoraBlockBuilder::ObjectName(std::string_view pictureName) {
    const std::vector<std::string> pieces = Pieces(pictureName);
    std::string name;
    // The first three pieces are skipped whatever they hold: "a-b-c-short" gives "Short", while
    // "a-b-c" leaves nothing and throws. Only the first letter of a piece changes, so "longEnd"
    // gives "LongEnd", and an empty piece adds nothing.
    for (std::size_t i = 3; i < pieces.size(); ++i) {
        std::string piece = pieces[i];
        // toupper is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes, hence the cast to unsigned char.
        if (!piece.empty()) piece[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
        name += piece;
    }
    if (name.empty()) {
        throw std::invalid_argument(
            Systemf::Format("Picture \"{0}\" names nothing after its first three pieces", pictureName));
    }
    return name;
}

std::vector<Node*> GameplayBrisoraBlockBuilder::BuildSprites(Node& builder) const {
    // Names first, so a bad one leaves no half-made sheet.
    std::vector<std::string> names;
    // names[i] belongs to sprites[i]; the loop below relies on the two lists running in step.
    for (const SheetPicture& picture : sprites) names.push_back(ObjectName(picture.name));
    std::vector<Node*> built;
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        const SheetPicture& picture = sprites[i];
        Node& object = builder.AddChild(names[i]);
        Node& child = object.AddChild(std::string(GameplayBlockBuilder::CHILD_IMAGE_NAME));
        Engine::Image& image = child.AddImage(material);
        image.texture = picture.texture;
        child.rect.sizeDelta = picture.texture ? picture.texture->Size() : Vec2{0, 0};
        // Red with the image's own alpha, as the play colours a block.
        Uif::Settables::MultiGraphicColorSettable<Engine::Color, Engine::Graphic> color;
        color.shouldPerserveAlpha = true;
        color.graphics.push_back(&image);
        color.Set({1, 0, 0, 1});
        built.push_back(&object);
    }
    return built;
}

// Objects are looked up by derived name, so two pictures that give the same name reach the same
// object and the later one's size and pivot stand. A name that ObjectName refuses throws midway,
// with the pictures before it already updated.
void GameplayBrisoraBlockBuilder::UpdateSprites(Node& builder) const {
    for (const SheetPicture& picture : sprites) {
        Node* object = builder.Find(ObjectName(picture.name));
        Node* child = object ? object->Find(GameplayBlockBuilder::CHILD_IMAGE_NAME) : nullptr;
        if (child == nullptr) continue;
        const Vec2 size = picture.texture ? picture.texture->Size() : Vec2{0, 0};
        child->rect.sizeDelta = {size.x * scale.x, size.y * scale.y};
        // The pivot is a fraction of the unscaled size, so `scale` does not shift it: 40 pixels
        // into a picture 160 wide gives 0.25. A side of no length falls back to the middle, 0.5.
        const Vec2 pivot{size.x > 0 ? picture.pivot.x / size.x : 0.5f, size.y > 0 ? picture.pivot.y / size.y : 0.5f};
        child->rect.pivot = pivot;
        Systemf::Log::Info(Systemf::Format("{0}: pivot {1:F3}, {2:F3}", picture.name, pivot.x, pivot.y));
    }
}

}  // namespace Lumavell::Levels::Gameplay
