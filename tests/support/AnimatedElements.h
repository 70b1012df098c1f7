#pragma once
// Plain value types to tween without the engine, and the looping sequences
// of the animation walk that its allocation check and its benchmark both run.

#include <vector>

#include "toolkit/AnimationManager.h"
#include "toolkit/Tweens.h"

namespace Lumavell::Testing {

struct V2 {
    float x = 0, y = 0;
    friend V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
    friend V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
    friend V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
};

struct Rgba {
    float r = 1, g = 1, b = 1, a = 1;
};

struct Element {
    float alpha = 1;
    V2 position;
    Rgba color;
};

// Gives each element a looping sequence of an alpha fade with a relative
// move, then a colour tween, a wait and an action.
inline void AddLoopingSequences(Uif::AnimationManager& manager, std::vector<Element>& elements) {
    using namespace Uif;
    using namespace Uif::Settables;
    for (Element& e : elements) {
        AnimationSequence& s = manager.New(&e);
        TweenTo(s, MakeFieldSettable(e.alpha), 0.0f, 0.4f, EsType::QuadOut);
        TweenBy(s, MakeSettable<V2>([&e] { return e.position; }, [&e](const V2& v) { e.position = v; }), V2{0, 10},
                0.3f, EsType::BackOut);
        s.Then();
        TweenFromTo(s, MakeFieldSettable(e.color), Rgba{1, 0, 0, 1}, Rgba{0, 0, 1, 1}, 0.2f, EsType::SineInOut);
        s.Wait(0.1f).Call([&e] { e.alpha = 1; }).Repeat(-1);
    }
}

}  // namespace Lumavell::Testing
