#pragma once
// Applies the gameplay settings record to a play: the difficulty preset into
// the record, then the manager, its generator and scoring. What belongs to
// the level (speed, keys, skin) comes back in the result.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "gameplay/GameplayConfigProto.h"
#include "gameplay/OneOnlyGameplayManagerV2.h"
#include "gameplay/PlayerText.h"
#include "gameplay/Scoring.h"

namespace Lumavell::Levels::Gameplay {

inline constexpr std::int32_t KEYBOARD_TOUCH_ID_START = 100;
// Keyboard play lets the virtual fingers jump anywhere: one key per lane.
inline constexpr float KEYBOARD_TOUCH_MOVE_VELOCITY = 999999;

struct KeyLane {
    std::string key;
    std::int32_t lane = 0;
    std::int32_t touchId = 0;  // KEYBOARD_TOUCH_ID_START + lane
};

struct AppliedGameplaySettings {
    float playbackSpeed = 1;
    bool keyboardMode = false;
    std::vector<KeyLane> keyLanes;  // in lane order
    bool loadCustomSkin = false;
    std::string skinName;  // built-in skin, or the custom skin folder
    Storage::Protos::Json::V1::GameplayConfigProto::CustomBlockSkinFilterModeEnum customSkinFilterMode{};
    std::vector<std::string> hints;  // already logged as warnings; the level shows them
};

// Whether a key name is one the engine knows (case-sensitive).
using KeyNameCheck = std::function<bool(std::string_view)>;

// The keys of a comma-separated key text that the engine knows, in order,
// each once.
std::vector<std::string> ParseKeyboardKeys(std::string_view keyText, const KeyNameCheck& isKnownKey);

AppliedGameplaySettings ApplyGameplayConfig(Storage::Protos::Json::V1::GameplayConfigProto& config,
                                            OneOnlyGameplayManagerV2& manager, ScoringManager& scoring,
                                            const KeyNameCheck& isKnownKey, std::mt19937& random,
                                            const PlayerText& text = {});

}  // namespace Lumavell::Levels::Gameplay
