#pragma once
// The progress bar along the top of the play: it grows with the play and
// records, in a strip of 100 cells, the colour of the latest judgment at each
// point of the piece (a light grey until the first judgment, so the bar shows
// from the start). It runs over a dim track of the full width, BAR_HEIGHT
// high; a light at its tip fades to the colour being recorded.

#include <memory>

#include "engine/Node.h"
#include "engine/Texture.h"
#include "gameplay/screens/FrameTween.h"

namespace Lumavell::Levels::Gameplay {

class ProgressBarPageScheduler {
public:
    static constexpr int TEXTURE_WIDTH = 100;
    static constexpr float BAR_HEIGHT = 8;
    static constexpr Engine::Color START_STROKE{0.82f, 0.84f, 0.9f, 1};

    // Builds the bar and its light under `parent` (anchored to its top-left).
    ProgressBarPageScheduler(Engine::Node& parent, float canvasWidth);

    void SetStrock(Engine::Color color);
    // t from 0 to 1 (a value past 1 wraps around the strip).
    void SetProgress(float t);
    // Runs the light's fade.
    void Update(float dt);
    // A new canvas width (the window turned or was resized).
    void SetCanvasWidth(float width);

    const Engine::Texture& ProgressBarTexture() const { return *progressBarTexture_; }
    Engine::Node& Bar() const { return bar_; }
    Engine::Color Stroke() const { return stroke_; }

    float canvasWidth;
    float progress = 0;
    int textureWidth = TEXTURE_WIDTH;

private:
    Engine::Node& track_;
    Engine::Node& bar_;
    Engine::Node& light_;
    std::shared_ptr<Engine::Texture> progressBarTexture_;
    Engine::Color stroke_ = Engine::Color::Black();
    Engine::Color lightFrom_ = Engine::Color::Black();
    FrameTween lightFade_;
};

}  // namespace Lumavell::Levels::Gameplay
