#pragma once
// The four built-in spark effects, named by their resource paths
// "Sparks/<preset>" as the gameplay settings give them: a template node whose
// children are burst particle systems. Scaling 50 is the effect's own size.

#include <memory>
#include <string>
#include <string_view>

#include "engine/Node.h"
#include "gameplay/GameplayConfigProto.h"

namespace Lumavell::Levels::Gameplay {

inline constexpr std::string_view SPARK_RESOURCE_ROOT = "Sparks/";

// Throws std::runtime_error naming the resource for a preset that is no effect.
std::unique_ptr<Engine::Node> MakeSparkEffect(std::string_view preset, float scaling);

struct SparkChoice {
    std::string preset;
    float scaling = 50;
};

// The effect each touched judgment bursts with (a miss has none).
struct JudgmentSparks {
    SparkChoice perfect, great, good, bad;
};

JudgmentSparks JudgmentSparksOf(const Storage::Protos::Json::V1::GameplayConfigProto& config);

}  // namespace Lumavell::Levels::Gameplay
