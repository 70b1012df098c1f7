#include "gameplay/screens/ProgressBarPageScheduler.h"

#include <algorithm>
#include <cmath>

#include "engine/Scene.h"

namespace Lumavell::Levels::Gameplay {

ProgressBarPageScheduler::ProgressBarPageScheduler(Engine::Node& parent, float width)
    : canvasWidth(width),
      track(parent.AddChild("ProgressTrack")),
      bar(parent.AddChild("ProgressBar")),
      light(parent.AddChild("ProgressLight")),
      progressBarTexture(std::make_shared<Engine::Texture>(TEXTURE_WIDTH, 1, Engine::Color32{0, 0, 0, 255})) {
    progressBarTexture->filterMode = Engine::FilterMode::Point;
    progressBarTexture->name = "progress";
    track.rect.anchorMin = {0, 1};
    track.rect.anchorMax = {1, 1};
    track.rect.pivot = {0, 1};
    track.rect.sizeDelta = {0, BAR_HEIGHT};
    track.AddImage({1, 1, 1, 0.12f}).raycastTarget = false;
    bar.rect.anchorMin = bar.rect.anchorMax = {0, 1};
    bar.rect.pivot = {0, 1};
    bar.AddImage().texture = progressBarTexture;
    bar.image->raycastTarget = false;

    light.rect.anchorMin = light.rect.anchorMax = {0, 1};
    light.rect.pivot = {0.5f, 0.5f};
    light.rect.sizeDelta = {24, BAR_HEIGHT * 2};
    light.AddImage().texture = std::shared_ptr<Engine::Texture>(std::shared_ptr<Engine::Texture>{}, Engine::DotTexture());
    light.image->raycastTarget = false;
    SetStrock(START_STROKE);
    SetProgress(0);
}

void ProgressBarPageScheduler::SetStrock(Engine::Color color) {
    stroke = color;
    lightFrom = light.image->color;
    lightFade.Start(0, 1, 0.5f);
}

void ProgressBarPageScheduler::SetProgress(float t) {
    // Far outside the play there is nothing to record (and no column to compute).
    if (!std::isfinite(t) || std::fabs(t) > 1e6f) return;
    progress = t;
    // Before the first note (the look-ahead) the track alone shows.
    bar.rect.sizeDelta = {canvasWidth * std::max(t, 0.0f), BAR_HEIGHT};
    bar.image->uvRect = {0, 0, t, 1};
    light.rect.anchoredPosition = {canvasWidth * t, -BAR_HEIGHT / 2};
    const long column = static_cast<long>(static_cast<float>(textureWidth) * t);  // towards zero
    const long wrapped = ((column % textureWidth) + textureWidth) % textureWidth;
    const auto cell = Engine::Color32::From(stroke);
    if (progressBarTexture->GetPixel(static_cast<int>(wrapped), 0) != cell) {
        progressBarTexture->SetPixel(static_cast<int>(wrapped), 0, cell);
    }
}

void ProgressBarPageScheduler::SetCanvasWidth(float width) {
    canvasWidth = width;
    bar.rect.sizeDelta.x = canvasWidth * std::max(progress, 0.0f);
    light.rect.anchoredPosition.x = canvasWidth * progress;
}

void ProgressBarPageScheduler::Update(float dt) {
    if (!lightFade.running) return;
    const float k = lightFade.Step(dt);
    Engine::Color& c = light.image->color;
    c = {lightFrom.r + (stroke.r - lightFrom.r) * k, lightFrom.g + (stroke.g - lightFrom.g) * k,
         lightFrom.b + (stroke.b - lightFrom.b) * k, lightFrom.a + (stroke.a - lightFrom.a) * k};
}

}  // namespace Lumavell::Levels::Gameplay
