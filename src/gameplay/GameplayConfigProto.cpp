#include "gameplay/GameplayConfigProto.h"

namespace Lumavell::Storage::Protos::Json::V1 {

namespace {

struct PresetValues {
    std::int32_t maxSimultaneousBlocks;
    float minTapInterval;
    float minCooldownTime;
    float maxTouchMoveSpeed;
    float maxBlockCoalesceTime;
};

// BEGINNER asks for one finger; the generator never uses fewer than two.
constexpr PresetValues PRESETS[] = {
    {1, 1.0f, 2.0f, 200, 2.0f},    // BEGINNER
    {2, 1.0f, 2.0f, 200, 1.0f},    // EASY
    {2, 1.0f, 2.0f, 300, 0.25f},   // NORMAL
    {2, 0.2f, 1.5f, 400, 0.05f},   // HARD
    {3, 0.2f, 1.5f, 600, 0.05f},   // LUNATIC
};

}  // namespace

std::string_view ToString(GameplayConfigProto::DifficaultyPresetEnum preset) {
    for (const auto& entry : JsonfEnumNames(static_cast<GameplayConfigProto::DifficaultyPresetEnum*>(nullptr))) {
        if (entry.value == preset) return entry.name;
    }
    return "CUSTOM";
}

void ApplyDifficultyPreset(GameplayConfigProto& config) {
    const auto index = static_cast<std::int32_t>(config.difficultyPreset);
    if (index < 0 || index >= static_cast<std::int32_t>(std::size(PRESETS))) return;  // CUSTOM or unknown
    const PresetValues& p = PRESETS[index];
    config.maxSimultaneousBlocks = p.maxSimultaneousBlocks;
    config.minTapInterval = p.minTapInterval;
    config.minCooldownTime = p.minCooldownTime;
    config.maxTouchMoveSpeed = p.maxTouchMoveSpeed;
    config.maxBlockCoalesceTime = p.maxBlockCoalesceTime;
}

}  // namespace Lumavell::Storage::Protos::Json::V1
