/*
 * Keeps a value between two bounds, sets it from touches and shows it through the anchors of the
 * fill and handle. Both setters clamp, but only SetValue, which touches use too, raises the event.
 * The nodes follow at the next Update, not at the moment of the change.
 */
#include "engine/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/Button.h"

namespace Lumavell::Engine {

namespace {
// Null and nodes outside the map come back unchanged.
Node* Mapped(const NodeMap& map, Node* n) {
    auto it = n ? map.find(n) : map.end();
    return it == map.end() ? n : it->second;
}
}  // namespace

void Slider::Remap(const NodeMap& map) {
    fillRect = Mapped(map, fillRect);
    handleRect = Mapped(map, handleRect);
    targetGraphic = Mapped(map, targetGraphic);
}

float Slider::Clamp(float v) const {
    // The bounds may be given in reverse, but std::clamp needs them in order.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::nearbyint(v);  // halves to even, as the bindings round
    return v;
}

void Slider::SetValue(float v) {
    v = Clamp(v);
    if (v == value_) return;
    value_ = v;
    onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) { value_ = Clamp(v); }

float Slider::NormalizedValue() const {
    // Equal bounds would divide by zero. Reversed ones work: from 10 to 0, a value of 4 gives -6 /
    // -10 = 0.6.
    if (maxValue == minValue) return 0;
    return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetFromPointer(Vec2 canvas) {
    if (!node) return;
    Vec2 local = node->world.Inverse().Apply(canvas);
    const Rect& r = node->localRect;
    float t = r.width > 0 ? std::clamp((local.x - r.x) / r.width, 0.0f, 1.0f) : 0;
    // With bounds 10 and 20, a touch a quarter of the way along gives 12.5 before any rounding.
    SetValue(minValue + (maxValue - minValue) * t);
}

void Slider::Update(float) {
    float t = NormalizedValue();
    if (fillRect) {
        fillRect->rect.anchorMin = {0, fillRect->rect.anchorMin.y};
        fillRect->rect.anchorMax = {t, fillRect->rect.anchorMax.y};
    }
    if (handleRect) {
        handleRect->rect.anchorMin = {t, handleRect->rect.anchorMin.y};
        handleRect->rect.anchorMax = {t, handleRect->rect.anchorMax.y};
    }
    ApplyStateTint(targetGraphic, *this, normalTint, pressedTint, disabledTint);
}

}  // namespace Lumavell::Engine
