/*
 * Shows each live block and connector of the manager with images taken from per-name pools of
 * nodes. The constructor makes three layers and ties each pool to one image and one layer. Draw
 * then works like a frame: it sets the pools' use counts to zero, lets Take hand out nodes one
 * after another while Place sets their geometry and colour, and at the end hides the nodes that
 * the last frame showed and this one did not need. Nodes are kept between frames and never
 * destroyed here.
 */
#include "gameplay/screens/BlockSkinLayer.h"

#include <algorithm>
#include <string>

namespace Lumavell::Levels::Gameplay {

using namespace SkinNames;

// Members are initialised in the order the header declares them, so the layers become children in
// the order connectors, bodies, heads. Reordering those fields would change what covers what.
BlockSkinLayer::BlockSkinLayer(Engine::Node& parent, const BlockSkinImages& blockSkin, float scaling)
    : skin_(blockSkin),
      blockScaling_(scaling),
      connectLayer_(parent.AddChild("Connects")),
      bodyLayer_(parent.AddChild("LongBodies")),
      headLayer_(parent.AddChild("Blocks")) {
    for (Engine::Node* layer : {&connectLayer_, &bodyLayer_, &headLayer_}) layer->rect.Fill();
    const auto& names = SkinImageNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        Pool& pool = pools_[i];
        // A pointer into the skin's own array, read at each Draw for sizes, so the skin must stay
        // where it is.
        pool.image = &skin_.images[i];
        const std::string_view name = names[i].name;
        if (name == BLOCK_SHORT_CONNECT || name == BLOCK_INSTANT_CONNECT) {
            pool.layer = &connectLayer_;
        } else if (name == BLOCK_LONG_FILL || name == BLOCK_LONG_END) {
            pool.layer = &bodyLayer_;
        } else {
            pool.layer = &headLayer_;
        }
        // Room for 64 pointers only; the nodes themselves are made on demand in Take, and a larger
        // crowd just makes the vector grow.
        pool.nodes.reserve(64);
    }
}

// Position i in SkinImageNames() is also position i in pools_, as the constructor filled them. A
// name outside the list gives null.
BlockSkinLayer::Pool* BlockSkinLayer::Find(std::string_view imageName) {
    const auto& names = SkinImageNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].name == imageName) return &pools_[i];
    }
    return nullptr;
}

// Hands out the next unused node of the pool and adds one when all are in use. Nodes below `shown`
// are still active from the last frame, so only later ones are switched on: with 3 shown and 5
// needed, the fourth and fifth are activated. Callers must set pivot, geometry and colour again,
// since a reused node keeps its old ones.
Engine::Node* BlockSkinLayer::Take(Pool& pool) {
    // The empty placeholder draws nothing.
    if (!pool.image->texture) return nullptr;
    if (pool.used == static_cast<int>(pool.nodes.size())) {
        Engine::Node& node = pool.layer->AddChild(pool.image->texture->name);
        node.rect.anchorMin = node.rect.anchorMax = {0, 0};
        Engine::Image& image = node.AddImage();
        image.texture = pool.image->texture;
        image.raycastTarget = false;
        node.SetActive(false);
        pool.nodes.push_back(&node);
    }
    Engine::Node* node = pool.nodes[static_cast<std::size_t>(pool.used)];
    if (pool.used >= pool.shown) node->SetActive(true);
    ++pool.used;
    return node;
}

void BlockSkinLayer::Place(Engine::Node& node, Engine::Vec2 position, Engine::Vec2 size, Engine::Color color,
                           float rotation) {
    node.rect.anchoredPosition = position;
    node.rect.sizeDelta = size;
    node.rect.rotation.z = rotation;
    node.image->color = color;
}

void BlockSkinLayer::Draw(const IGameplayManager& manager) {
    for (Pool& pool : pools_) pool.used = 0;
    // Both names must stay in SkinImageNames(), because the result is dereferenced without a test.
    Pool& longFill = *Find(BLOCK_LONG_FILL);
    Pool& longEnd = *Find(BLOCK_LONG_END);

    const std::int32_t blockCount = manager.BlockCount();
    for (std::int32_t i = 0; i < blockCount; ++i) {
        const Block& block = manager.BlockAt(i);
        const Engine::Color color{block.color.r, block.color.g, block.color.b, block.color.a};
        if (block.type == BlockType::LONG) {
            // A tail below the head would give a negative height, so the length stops at 0.
            const float length = std::max(block.tailY - block.posY, 0.0f);
            if (Engine::Node* fill = Take(longFill)) {
                const SkinImage& image = *longFill.image;
                fill->rect.pivot = {0.5f, 0};
                Place(*fill, {block.posX, block.posY}, {image.Size().x * blockScaling_, length}, color);
                // A custom body repeats its texture along its length; the drawn one is even throughout.
                fill->image->uvRect = {0, 0, 1, skin_.custom ? length / std::max(image.Size().y, 1e-3f) : 1.0f};
            }
            if (Engine::Node* end = Take(longEnd)) {
                end->rect.pivot = {0.5f, 0.5f};
                Place(*end, {block.posX, block.tailY}, longEnd.image->Size() * blockScaling_, color);
            }
        }
        Pool* head = Find(block.skinName);
        if (head == nullptr) continue;
        if (Engine::Node* node = Take(*head)) {
            node->rect.pivot = {0.5f, 0.5f};
            Place(*node, {block.posX, block.posY}, head->image->Size() * blockScaling_, color);
        }
    }

    const std::int32_t connectCount = manager.ConnectCount();
    for (std::int32_t i = 0; i < connectCount; ++i) {
        const Connect& connect = manager.ConnectAt(i);
        Pool* pool = Find(connect.skinName);
        if (pool == nullptr) continue;
        if (Engine::Node* node = Take(*pool)) {
            const SkinImage& image = *pool->image;
            node->rect.pivot = {0.5f, 0};
            const Engine::Color color{connect.color.r, connect.color.g, connect.color.b, connect.color.a};
            Place(*node, {connect.posX, connect.posY}, {image.Size().x * blockScaling_, connect.height}, color,
                  connect.rotation);
            // A connector 300 high with a custom image 50 high gets a v extent of 6, that is six
            // repeats. The small floor keeps an image of no height from dividing by zero.
            node->image->uvRect = {0, 0, 1, skin_.custom ? connect.height / std::max(image.Size().y, 1e-3f) : 1.0f};
        }
    }

    // Nodes past `used` are left over from the last frame. `shown` is updated only after they are
    // hidden, since it marks where the active ones end.
    for (Pool& pool : pools_) {
        for (int k = pool.used; k < pool.shown; ++k) pool.nodes[static_cast<std::size_t>(k)]->SetActive(false);
        pool.shown = pool.used;
    }
}

// Counts from the last finished Draw: 0 before the first one, and 0 for an unknown name.
int BlockSkinLayer::ShownCount(std::string_view imageName) const {
    const auto& names = SkinImageNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].name == imageName) return pools_[i].shown;
    }
    return 0;
}

}  // namespace Lumavell::Levels::Gameplay
