/*
 * Draws the progress bar and keeps its colour history in a texture one pixel high. SetStrock
 * chooses the colour, SetProgress moves the tip and writes that colour into the cell under it, and
 * Update fades the light towards it. A new colour therefore enters the strip only with the next
 * SetProgress.
 */
#include "gameplay/screens/ProgressBarPageScheduler.h"

#include <algorithm>
#include <cmath>

#include "engine/Scene.h"

namespace Lumavell::Levels::Gameplay {

ProgressBarPageScheduler::ProgressBarPageScheduler(Engine::Node& parent, float width)
    : canvasWidth(width),
      track_(parent.AddChild("ProgressTrack")),
      bar_(parent.AddChild("ProgressBar")),
      light_(parent.AddChild("ProgressLight")),
      progressBarTexture_(std::make_shared<Engine::Texture>(TEXTURE_WIDTH, 1, Engine::Color32{0, 0, 0, 255})) {
    // Point filtering keeps neighbouring cells from blending into each other.
    progressBarTexture_->filterMode = Engine::FilterMode::Point;
    progressBarTexture_->name = "progress";
    track_.rect.anchorMin = {0, 1};
    track_.rect.anchorMax = {1, 1};
    track_.rect.pivot = {0, 1};
    track_.rect.sizeDelta = {0, BAR_HEIGHT};
    track_.AddImage({1, 1, 1, 0.12f}).raycastTarget = false;
    bar_.rect.anchorMin = bar_.rect.anchorMax = {0, 1};
    bar_.rect.pivot = {0, 1};
    bar_.AddImage().texture = progressBarTexture_;
    bar_.image->raycastTarget = false;

    light_.rect.anchorMin = light_.rect.anchorMax = {0, 1};
    light_.rect.pivot = {0.5f, 0.5f};
    light_.rect.sizeDelta = {24, BAR_HEIGHT * 2};
    // Built on an empty shared_ptr, this pointer owns nothing and never deletes the dot texture.
    light_.AddImage().texture = std::shared_ptr<Engine::Texture>(std::shared_ptr<Engine::Texture>{},
                                                                 Engine::DotTexture());
    light_.image->raycastTarget = false;
    // Must come after the light has its image, whose colour it reads, and before SetProgress,
    // which records the stroke in cell 0.
    SetStrock(START_STROKE);
    SetProgress(0);
}

void ProgressBarPageScheduler::SetStrock(Engine::Color color) {
    stroke_ = color;
    // Starting from the colour shown now avoids a jump when a fade is interrupted.
    lightFrom_ = light_.image->color;
    lightFade_.Start(0, 1, 0.5f);
}

void ProgressBarPageScheduler::SetProgress(float t) {
    // Far outside the play there is nothing to record (and no column to compute).
    if (!std::isfinite(t) || std::fabs(t) > 1e6f) return;
    progress = t;
    // Before the first note (the look-ahead) the track alone shows.
    bar_.rect.sizeDelta = {canvasWidth * std::max(t, 0.0f), BAR_HEIGHT};
    // Shows just the part of the strip already played, so cells stay in place as the bar grows:
    // with a width of 800 and t = 0.5, cells 0 to 49 fill 400 units.
    bar_.image->uvRect = {0, 0, t, 1};
    light_.rect.anchoredPosition = {canvasWidth * t, -BAR_HEIGHT / 2};
    const long column = static_cast<long>(static_cast<float>(textureWidth) * t);  // towards zero
    // The second remainder brings negative columns into range: 125 gives 25, and -2 gives 98.
    const long wrapped = ((column % textureWidth) + textureWidth) % textureWidth;
    const auto cell = Engine::Color32::From(stroke_);
    if (progressBarTexture_->GetPixel(static_cast<int>(wrapped), 0) != cell) {
        progressBarTexture_->SetPixel(static_cast<int>(wrapped), 0, cell);
    }
}

void ProgressBarPageScheduler::SetCanvasWidth(float width) {
    canvasWidth = width;
    bar_.rect.sizeDelta.x = canvasWidth * std::max(progress, 0.0f);
    light_.rect.anchoredPosition.x = canvasWidth * progress;
}

void ProgressBarPageScheduler::Update(float dt) {
    if (!lightFade_.running) return;
    const float k = lightFade_.Step(dt);
    Engine::Color& c = light_.image->color;
    c = {lightFrom_.r + (stroke_.r - lightFrom_.r) * k, lightFrom_.g + (stroke_.g - lightFrom_.g) * k,
         lightFrom_.b + (stroke_.b - lightFrom_.b) * k, lightFrom_.a + (stroke_.a - lightFrom_.a) * k};
}

}  // namespace Lumavell::Levels::Gameplay
