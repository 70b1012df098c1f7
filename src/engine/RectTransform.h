#pragma once
// Where an element sits inside its parent: anchors (fractions of the parent's
// rectangle), pivot (fraction of its own), anchored position (pivot offset from
// the anchor point), size delta (size beyond the anchors' span), scale and
// rotation. Canvas units, y up.

#include "engine/Math.h"
#include "toolkit/Lifetime.h"

namespace Lumavell::Engine {

struct RectTransform {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    // With both anchors at one point this is the size; with stretched anchors
    // it is added to the span they cover (0 fills it exactly).
    Vec2 sizeDelta{100, 100};
    Vec3 scale{1, 1, 1};
    // Euler angles in degrees; a flat element turns by z only.
    Vec3 rotation{};
    // For tweens that outlive the element.
    Uif::Lifetime lifetime;

    // Anchors and pivot at one point (0..1 in each axis), for fixed-size elements.
    RectTransform& At(Vec2 anchor) {
        anchorMin = anchorMax = pivot = anchor;
        return *this;
    }
    RectTransform& Pos(Vec2 p) {
        anchoredPosition = p;
        return *this;
    }
    RectTransform& Size(Vec2 s) {
        sizeDelta = s;
        return *this;
    }
    // Fills the parent, inset by the given margins.
    RectTransform& Fill(float left = 0, float bottom = 0, float right = 0, float top = 0) {
        anchorMin = {0, 0};
        anchorMax = {1, 1};
        pivot = {0.5f, 0.5f};
        anchoredPosition = {(left - right) * 0.5f, (bottom - top) * 0.5f};
        sizeDelta = {-(left + right), -(bottom + top)};
        return *this;
    }
};

}  // namespace Lumavell::Engine
