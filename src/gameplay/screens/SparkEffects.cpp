#include "gameplay/screens/SparkEffects.h"

#include <array>
#include <stdexcept>
#include <string>

#include "engine/Particles.h"

namespace Lumavell::Levels::Gameplay {

namespace {

struct SparkLayer {
    int minCount, maxCount;
    float minSpeed, maxSpeed;  // canvas units per second at scaling 50
    float minLifetime, maxLifetime;
    float startSize, endSize;  // canvas units at scaling 50
    Engine::Color startColor, endColor;
    float drag;
    float gravity;
};

struct SparkPreset {
    std::string_view name;
    std::array<SparkLayer, 2> layers;  // fast sparks, then a slow glow
};

using C = Engine::Color;

const std::array<SparkPreset, 4>& Presets() {
    static const std::array<SparkPreset, 4> presets{{
        {"StylizedExplosionPack1/explosion_stylized_large_darkFire",
         {{{18, 26, 260, 620, 0.35f, 0.7f, 18, 2, C{1, 0.95f, 0.6f, 1}, C{0.6f, 0.2f, 1, 0}, 3.5f, -200},
           {3, 4, 20, 80, 0.3f, 0.45f, 150, 60, C{1, 0.85f, 0.4f, 0.55f}, C{0.5f, 0.1f, 0.9f, 0}, 1, 0}}}},
        {"StylizedExplosionPack1/explosion_stylized_medium_originalFire",
         {{{12, 18, 220, 480, 0.3f, 0.6f, 15, 2, C{1, 0.8f, 0.35f, 1}, C{1, 0.3f, 0.05f, 0}, 3.5f, -200},
           {2, 3, 20, 60, 0.25f, 0.4f, 120, 50, C{1, 0.6f, 0.2f, 0.5f}, C{1, 0.2f, 0, 0}, 1, 0}}}},
        {"StylizedExplosionPack1/explosion_stylized_medium_wildFire",
         {{{10, 14, 180, 400, 0.3f, 0.55f, 13, 2, C{0.7f, 1, 0.5f, 1}, C{0.1f, 0.7f, 0.3f, 0}, 3.5f, -150},
           {2, 2, 20, 50, 0.25f, 0.35f, 100, 40, C{0.5f, 1, 0.5f, 0.45f}, C{0, 0.6f, 0.2f, 0}, 1, 0}}}},
        {"StylizedExplosionPack1/explosion_stylized_small_demonFire",
         {{{6, 10, 140, 300, 0.25f, 0.45f, 12, 2, C{1, 0.4f, 0.35f, 1}, C{0.5f, 0, 0, 0}, 3.5f, -100},
           {1, 2, 10, 40, 0.2f, 0.3f, 80, 30, C{1, 0.2f, 0.2f, 0.4f}, C{0.4f, 0, 0, 0}, 1, 0}}}},
    }};
    return presets;
}

}  // namespace

std::unique_ptr<Engine::Node> MakeSparkEffect(std::string_view preset, float scaling) {
    for (const SparkPreset& spark : Presets()) {
        if (spark.name != preset) continue;
        const float scale = scaling / 50.0f;
        auto effect = std::make_unique<Engine::Node>(std::string(preset.substr(preset.rfind('/') + 1)));
        effect->rect.anchorMin = effect->rect.anchorMax = {0, 0};
        effect->rect.sizeDelta = {0, 0};
        int index = 0;
        for (const SparkLayer& layer : spark.layers) {
            Engine::Node& child = effect->AddChild(index++ == 0 ? "Sparks" : "Glow");
            Engine::ParticleSystem& system = child.AddParticles();
            system.maxParticles = layer.maxCount * 12;
            system.bursts = {Engine::Burst{layer.minCount, layer.maxCount}};
            system.minSpeed = layer.minSpeed * scale;
            system.maxSpeed = layer.maxSpeed * scale;
            system.minLifetime = layer.minLifetime;
            system.maxLifetime = layer.maxLifetime;
            system.startSize = layer.startSize * 1.5f * scale;
            system.endSize = layer.endSize * scale;
            system.startColor = layer.startColor;
            system.endColor = layer.endColor;
            system.drag = layer.drag;
            system.gravity = {0, layer.gravity * scale};
        }
        return effect;
    }
    throw std::runtime_error("Spark effect resource '" + std::string(SPARK_RESOURCE_ROOT) + std::string(preset) +
                             "' not found");
}

JudgmentSparks JudgmentSparksOf(const Storage::Protos::Json::V1::GameplayConfigProto& config) {
    return {{config.perfectSparkPreset, config.perfectSparkScaling},
            {config.greatSparkPreset, config.greatSparkScaling},
            {config.goodSparkPreset, config.goodSparkScaling},
            {config.badSparkPreset, config.badSparkScaling}};
}

}  // namespace Lumavell::Levels::Gameplay
