#pragma once
// A number eased from one value to another over a time, stepped by the frame
// that owns it. The play's screens animate hits with these instead of
// animation sequences, so a judgment allocates nothing.

#include <algorithm>
#include <cstdint>

#include "toolkit/Easing.h"

namespace Lumavell::Levels::Gameplay {

struct FrameTween {
    float from = 0;
    float to = 0;
    float duration = 0;
    float elapsed = 0;
    std::int32_t esType = 0;
    bool running = false;

    void Start(float fromValue, float toValue, float seconds, std::int32_t easing = 0) {
        from = fromValue;
        to = toValue;
        duration = seconds;
        elapsed = 0;
        esType = easing;
        running = true;
    }
    // The value now; `to` once finished (at once for a zero duration).
    float Value() const {
        if (!running || !(duration > 0)) return to;
        const float t = std::clamp(elapsed / duration, 0.0f, 1.0f);
        return from + (to - from) * Uif::Es::Calc(esType, t);
    }
    // Advances by dt and returns the new value.
    float Step(float dt) {
        if (running) {
            elapsed += dt;
            if (!(elapsed < duration)) running = false;
        }
        return Value();
    }
};

}  // namespace Lumavell::Levels::Gameplay
