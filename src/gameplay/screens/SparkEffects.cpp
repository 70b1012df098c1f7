/*
 * Builds the spark effects from a built-in table instead of reading files. MakeSparkEffect finds a
 * preset by name and turns its two layers into particle systems under one new node, which the
 * caller owns. JudgmentSparksOf takes the preset names and scalings from the configuration, and
 * Playfield::LoadSparks passes them back in here, one judgment at a time.
 */
#include "gameplay/screens/SparkEffects.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/Particles.h"

namespace Lumavell::Levels::Gameplay {

namespace {

// The settings of one particle system, written for scaling 50. Speeds, sizes and gravity are
// scaled when the effect is built; counts, lifetimes, colours and drag are used as they are.
struct SparkLayer {
    int minCount, maxCount;
    float minSpeed, maxSpeed;  // canvas units per second at scaling 50
    float minLifetime, maxLifetime;
    float startSize, endSize;  // canvas units at scaling 50
    // In each preset the end colour has alpha 0, so particles fade out instead of vanishing at the
    // end of their lifetime.
    Engine::Color startColor, endColor;
    float drag;
    // Applied to the vertical axis only; the sparks use negative values and the glows 0.
    float gravity;
};

struct SparkPreset {
    // The full name a configuration must give, folder included, because the lookup compares it
    // exactly.
    std::string_view name;
    SparkLayer sparks;  // fast sparks
    SparkLayer glow;    // then a slow glow
};

using C = Engine::Color;

// Built once and shared. The names point to string literals and the table is constant, so
// references into it stay valid.
const std::array<SparkPreset, 4>& Presets() {
    static const std::array<SparkPreset, 4> presets{{
        {.name = "StylizedExplosionPack1/explosion_stylized_large_darkFire",
         .sparks = {.minCount = 18,
                    .maxCount = 26,
                    .minSpeed = 260,
                    .maxSpeed = 620,
                    .minLifetime = 0.35f,
                    .maxLifetime = 0.7f,
                    .startSize = 18,
                    .endSize = 2,
                    .startColor = C{1, 0.95f, 0.6f, 1},
                    .endColor = C{0.6f, 0.2f, 1, 0},
                    .drag = 3.5f,
                    .gravity = -200},
         .glow = {.minCount = 3,
                  .maxCount = 4,
                  .minSpeed = 20,
                  .maxSpeed = 80,
                  .minLifetime = 0.3f,
                  .maxLifetime = 0.45f,
                  .startSize = 150,
                  .endSize = 60,
                  .startColor = C{1, 0.85f, 0.4f, 0.55f},
                  .endColor = C{0.5f, 0.1f, 0.9f, 0},
                  .drag = 1,
                  .gravity = 0}},
        {.name = "StylizedExplosionPack1/explosion_stylized_medium_originalFire",
         .sparks = {.minCount = 12,
                    .maxCount = 18,
                    .minSpeed = 220,
                    .maxSpeed = 480,
                    .minLifetime = 0.3f,
                    .maxLifetime = 0.6f,
                    .startSize = 15,
                    .endSize = 2,
                    .startColor = C{1, 0.8f, 0.35f, 1},
                    .endColor = C{1, 0.3f, 0.05f, 0},
                    .drag = 3.5f,
                    .gravity = -200},
         .glow = {.minCount = 2,
                  .maxCount = 3,
                  .minSpeed = 20,
                  .maxSpeed = 60,
                  .minLifetime = 0.25f,
                  .maxLifetime = 0.4f,
                  .startSize = 120,
                  .endSize = 50,
                  .startColor = C{1, 0.6f, 0.2f, 0.5f},
                  .endColor = C{1, 0.2f, 0, 0},
                  .drag = 1,
                  .gravity = 0}},
        {.name = "StylizedExplosionPack1/explosion_stylized_medium_wildFire",
         .sparks = {.minCount = 10,
                    .maxCount = 14,
                    .minSpeed = 180,
                    .maxSpeed = 400,
                    .minLifetime = 0.3f,
                    .maxLifetime = 0.55f,
                    .startSize = 13,
                    .endSize = 2,
                    .startColor = C{0.7f, 1, 0.5f, 1},
                    .endColor = C{0.1f, 0.7f, 0.3f, 0},
                    .drag = 3.5f,
                    .gravity = -150},
         .glow = {.minCount = 2,
                  .maxCount = 2,
                  .minSpeed = 20,
                  .maxSpeed = 50,
                  .minLifetime = 0.25f,
                  .maxLifetime = 0.35f,
                  .startSize = 100,
                  .endSize = 40,
                  .startColor = C{0.5f, 1, 0.5f, 0.45f},
                  .endColor = C{0, 0.6f, 0.2f, 0},
                  .drag = 1,
                  .gravity = 0}},
        {.name = "StylizedExplosionPack1/explosion_stylized_small_demonFire",
         .sparks = {.minCount = 6,
                    .maxCount = 10,
                    .minSpeed = 140,
                    .maxSpeed = 300,
                    .minLifetime = 0.25f,
                    .maxLifetime = 0.45f,
                    .startSize = 12,
                    .endSize = 2,
                    .startColor = C{1, 0.4f, 0.35f, 1},
                    .endColor = C{0.5f, 0, 0, 0},
                    .drag = 3.5f,
                    .gravity = -100},
         .glow = {.minCount = 1,
                  .maxCount = 2,
                  .minSpeed = 10,
                  .maxSpeed = 40,
                  .minLifetime = 0.2f,
                  .maxLifetime = 0.3f,
                  .startSize = 80,
                  .endSize = 30,
                  .startColor = C{1, 0.2f, 0.2f, 0.4f},
                  .endColor = C{0.4f, 0, 0, 0},
                  .drag = 1,
                  .gravity = 0}},
    }};
    return presets;
}

}  // namespace

// Returns a detached node, which does nothing on screen until it is added to a tree. An unknown
// preset throws, and LoadSparks catches that and logs it.
std::unique_ptr<Engine::Node> MakeSparkEffect(std::string_view preset, float scaling) {
    for (const SparkPreset& spark : Presets()) {
        if (spark.name != preset) continue;
        // Scaling 50 gives 1. At 75 the factor is 1.5, so a top speed of 620 becomes 930 and a
        // gravity of -200 becomes -300.
        const float scale = scaling / 50.0f;
        // Names the node after the last part of the path, such as
        // "explosion_stylized_small_demonFire". Without a slash, rfind returns npos, adding 1
        // wraps to 0, and the whole name is used.
        auto effect = std::make_unique<Engine::Node>(std::string(preset.substr(preset.rfind('/') + 1)));
        // A point of no size at the parent's lower-left corner, the same origin PlaceOnLane uses
        // for lane positions.
        effect->rect.anchorMin = effect->rect.anchorMax = {0, 0};
        effect->rect.sizeDelta = {0, 0};
        // The pairs hold references into the table, so no layer is copied. Both children are made
        // the same way and differ only in their values.
        for (const auto& [childName, layer] : {std::pair<const char*, const SparkLayer&>{"Sparks", spark.sparks},
                                               std::pair<const char*, const SparkLayer&>{"Glow", spark.glow}}) {
            Engine::Node& child = effect->AddChild(childName);
            Engine::ParticleSystem& system = child.AddParticles();
            // Room for twelve full bursts at once, so quick hits can overlap: 26 sparks at most
            // per burst gives 312.
            system.maxParticles = layer.maxCount * 12;
            system.bursts = {Engine::Burst{layer.minCount, layer.maxCount}};
            system.minSpeed = layer.minSpeed * scale;
            system.maxSpeed = layer.maxSpeed * scale;
            system.minLifetime = layer.minLifetime;
            system.maxLifetime = layer.maxLifetime;
            // Only the start size gets the extra 1.5. At scaling 50 a spark of 18 starts at 27 and
            // still ends at 2; at scaling 75 it goes from 40.5 to 3.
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
    // Filled by position, so this order has to follow the field order of JudgmentSparks. Names are
    // not checked here; a wrong one shows up only when MakeSparkEffect looks for it.
    return {{config.perfectSparkPreset, config.perfectSparkScaling},
            {config.greatSparkPreset, config.greatSparkScaling},
            {config.goodSparkPreset, config.goodSparkScaling},
            {config.badSparkPreset, config.badSparkScaling}};
}

}  // namespace Lumavell::Levels::Gameplay
