#pragma once
// Draws the manager's live blocks and connectors with a skin's images: one
// pool of image nodes per image name, reused frame after frame, so a steady
// play allocates nothing once the pools hold a screenful. Connectors lie
// under long-block bodies, which lie under block heads.

#include <array>
#include <vector>

#include "engine/Node.h"
#include "gameplay/IGameplayManager.h"
#include "gameplay/screens/BlockSkin.h"

namespace Lumavell::Levels::Gameplay {

class BlockSkinLayer {
public:
    // Builds its layers under `parent`, whose lower-left corner is the
    // canvas origin of the play. The skin must outlive the layer.
    BlockSkinLayer(Engine::Node& parent, const BlockSkinImages& skin, float blockScaling);

    // Places an image for every live block and connector; hides the rest.
    void Draw(const IGameplayManager& manager);
    // Image nodes of this name now shown (tests).
    int ShownCount(std::string_view imageName) const;

private:
    struct Pool {
        const SkinImage* image = nullptr;
        Engine::Node* layer = nullptr;
        std::vector<Engine::Node*> nodes;
        int used = 0;
        int shown = 0;
    };

    Pool* Find(std::string_view imageName);
    Engine::Node* Take(Pool& pool);
    void Place(Engine::Node& node, Engine::Vec2 position, Engine::Vec2 size, Engine::Color color, float rotation = 0);

    const BlockSkinImages& skin_;
    float blockScaling_;
    Engine::Node& connectLayer_;
    Engine::Node& bodyLayer_;
    Engine::Node& headLayer_;
    std::array<Pool, 8> pools_;
};

}  // namespace Lumavell::Levels::Gameplay
