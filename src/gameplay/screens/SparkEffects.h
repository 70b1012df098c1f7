#pragma once
// The four built-in spark effects, named by their resource paths
// "Sparks/<preset>" as the gameplay settings give them: a template node whose
// children are burst particle systems. Scaling 50 is the effect's own size.

#include <memory>
#include <string_view>

#include "engine/Node.h"

namespace Lumavell::Levels::Gameplay {

inline constexpr std::string_view SPARK_RESOURCE_ROOT = "Sparks/";

// Throws std::runtime_error naming the resource for a preset that is no effect.
std::unique_ptr<Engine::Node> MakeSparkEffect(std::string_view preset, float scaling);

}  // namespace Lumavell::Levels::Gameplay
