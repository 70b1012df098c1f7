#pragma once
// Shared assets that survive level changes: the placeholder shown by cover and
// avatar views while nothing else is available, and the one shown by a cover
// view that is given no texture.

#include <memory>

#include "engine/Texture.h"

namespace Lumavell {

struct RefContainer {
    // The first container made; a later one is not the instance (its owner
    // drops it). Null once the instance is destroyed.
    static inline RefContainer* instance = nullptr;

    RefContainer() {
        if (instance == nullptr) instance = this;
    }
    ~RefContainer() {
        if (instance == this) instance = nullptr;
    }
    RefContainer(const RefContainer&) = delete;
    RefContainer& operator=(const RefContainer&) = delete;

    std::shared_ptr<Engine::Texture> imageCutterDefaultTexture;
    std::shared_ptr<Engine::Texture> imageCutterErrorTexture;
};

}  // namespace Lumavell
