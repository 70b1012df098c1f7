#pragma once
// The toolkit's layout watchers fed from the running application: the screen
// size every frame, the computed sizes written into the nodes.

#include <memory>

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/Texture.h"
#include "toolkit/CanvasSizeWatcher.h"

namespace Lumavell {

inline Uif::Vector2 ToUif(Engine::Vec2 v) { return {v.x, v.y}; }
inline Engine::Vec2 ToEngine(Uif::Vector2 v) { return {v.x, v.y}; }

class CanvasSizeWatcherBehaviour final : public Engine::Behaviour {
public:
    CanvasSizeWatcherBehaviour(Engine::Application& app, Uif::Vector2 referenceSize, bool sizeMatch)
        : watcher(referenceSize, sizeMatch), app_(app) {
        Feed();  // the first size is known as soon as the watcher exists
    }
    void Update(float) override { Feed(); }

    Uif::CanvasSizeWatcher watcher;

private:
    void Feed() {
        Engine::Vec2 s = app_.scene.ScreenSize();
        watcher.Update(static_cast<int>(s.x), static_cast<int>(s.y));
    }
    Engine::Application& app_;
};

// Covers the canvas with a picture (or sizes a plain image to the canvas).
// The watcher must outlive this behaviour.
class BackgroundImageScalerBehaviour final : public Engine::Behaviour {
public:
    BackgroundImageScalerBehaviour(Uif::CanvasSizeWatcher& watcher, Engine::Node& imageNode,
                                   std::shared_ptr<Engine::Texture> sprite)
        : node_(imageNode) {
        Engine::Image& image = imageNode.image ? *imageNode.image : imageNode.AddImage();
        image.texture = std::move(sprite);
        scaler.sizeWatcher = &watcher;
        if (image.texture) scaler.spriteAspect = image.texture->Size().x / image.texture->Size().y;
        scaler.applySize = [this](Uif::Vector2 size) { node_.rect.sizeDelta = ToEngine(size); };
    }
    ~BackgroundImageScalerBehaviour() override { scaler.Disable(); }
    void Start() override { scaler.Enable(); }

    Uif::BackgroundImageScaler scaler;

private:
    Engine::Node& node_;
};

// A 16:9 content band with padding bands above and below on tall screens.
// The padding and content nodes stretch across (their widths follow anchors).
class ScreenContentScalerBehaviour final : public Engine::Behaviour {
public:
    ScreenContentScalerBehaviour(Engine::Application& app, Engine::Node& canvasRect, Engine::Node& paddingUp,
                                 Engine::Node& paddingDown, Engine::Node& content)
        : app_(app), canvas_(canvasRect) {
        scaler.applySizes = [&paddingUp, &paddingDown, &content](float contentHeight, float paddingHeight) {
            content.rect.sizeDelta = {0, contentHeight};
            paddingUp.rect.sizeDelta = {0, paddingHeight};
            paddingDown.rect.sizeDelta = {0, paddingHeight};
        };
    }
    void Update(float) override {
        Engine::Vec2 s = app_.scene.ScreenSize();
        scaler.Update(static_cast<int>(s.x), static_cast<int>(s.y), ToUif(canvas_.Size()));
    }

    Uif::ScreenContentScaler scaler;

private:
    Engine::Application& app_;
    Engine::Node& canvas_;
};

}  // namespace Lumavell
