/*
 * Works in three layers. A settable class reads and writes one property of an engine object, a Get
 * function wraps it as an ISettable so that the tween code knows only the value type, and a named
 * function hands that to TweenFrom, TweenTo, TweenFromTo or TweenBy together with the caller's
 * sequence. The named functions return what the tween call returns, an AnimationSequence
 * reference, so calls can be chained. To animate a new property, add one piece to each layer.
 */
#pragma once
// The engine's animatable properties as settables, and the named tween
// operations over engine nodes. Every screen animates through these:
//
//   using namespace Uif::Settables;
//   auto& s = Uif::AnimationManager::instance->New(&page);
//   FadeOut(s, *page.group, 0.25f, Uif::EsType::None);
//   ShiftTo(s, page.rect, {0, 10}, 0.25f, Uif::EsType::CubicIn);
//   s.Then().Deactivate(page);
//
// Targets are held weakly: a tween whose node (or part of a node) has been
// destroyed ends its own sequence with a logged error and touches nothing.
// A screen that destroys nodes on purpose clears their sequences (by handle)
// first, and a level unload clears them all.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Graphic.h"
#include "engine/Group.h"
#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "toolkit/AnimationSequence.h"
#include "toolkit/Settable.h"
#include "toolkit/Tweens.h"

namespace Uif::Settables {

namespace Engine = Lumavell::Engine;

// Each access asks Target again instead of keeping a pointer, so a group destroyed between two
// frames is noticed at the next read or write. The other settables here work the same way.
class CanvasGroupAlphaFloatSettable final : public Settable<Engine::Group, float> {
public:
    using Settable::Settable;
    float Get() override { return Target(WHAT).alpha; }
    // There is no clamp: a value outside 0 to 1 is stored as given.
    void Set(const float& value) override { Target(WHAT).alpha = value; }
    static constexpr const char* WHAT = "the animated group";
};

// Keeps red, green and blue.
class GraphicAlphaFloatSettable final : public Settable<Engine::Graphic, float> {
public:
    using Settable::Settable;
    float Get() override { return Target(WHAT).color.a; }
    void Set(const float& value) override { Target(WHAT).color.a = value; }
    static constexpr const char* WHAT = "the animated graphic";
};

// Writes all four components. A colour tween and an alpha tween running on the same graphic
// therefore both write its alpha, and the later write of a frame wins.
class GraphicColorSettable final : public Settable<Engine::Graphic, Engine::Color> {
public:
    using Settable::Settable;
    Engine::Color Get() override { return Target(WHAT).color; }
    void Set(const Engine::Color& value) override { Target(WHAT).color = value; }
    static constexpr const char* WHAT = "the animated graphic";
};

// Both axes are written together, so two tweens on one element, one meant for x and one for y,
// would overwrite each other.
class RectTransformAnchoredPositionVector2Settable final : public Settable<Engine::RectTransform, Engine::Vec2> {
public:
    using Settable::Settable;
    Engine::Vec2 Get() override { return Target(WHAT).anchoredPosition; }
    void Set(const Engine::Vec2& value) override { Target(WHAT).anchoredPosition = value; }
    static constexpr const char* WHAT = "the animated element";
};

class TextStringSettable final : public Settable<Engine::Text, std::string> {
public:
    using Settable::Settable;
    std::string Get() override { return Target(WHAT).text; }
    void Set(const std::string& value) override {
        // Resolved once, so the comparison and the write use the same text.
        Engine::Text& text = Target(WHAT);
        // A step that yields the string already shown writes nothing.
        if (text.text != value) text.text = value;
    }
    static constexpr const char* WHAT = "the animated text";
};

// The z angle in degrees, as stored (360 reads back as 360); x and y stay.
class TransformLocalRotationFloatSettable final : public Settable<Engine::RectTransform, float> {
public:
    using Settable::Settable;
    float Get() override { return Target(WHAT).rotation.z; }
    void Set(const float& value) override { Target(WHAT).rotation.z = value; }
    static constexpr const char* WHAT = "the animated element";
};

// All three axes are written, z included: doubling a flat element's size means {2, 2, 1}, not {2,
// 2, 0}.
class TransformLocalScaleVector3Settable final : public Settable<Engine::RectTransform, Engine::Vec3> {
public:
    using Settable::Settable;
    Engine::Vec3 Get() override { return Target(WHAT).scale; }
    void Set(const Engine::Vec3& value) override { Target(WHAT).scale = value; }
    static constexpr const char* WHAT = "the animated element";
};

// Shares its name with the graphic overload below, which lets one macro body serve both target
// types.
inline std::unique_ptr<ISettable<float>> GetAlphaFloatSettable(Engine::Group& group) {
    return std::make_unique<CanvasGroupAlphaFloatSettable>(group);
}
inline std::unique_ptr<ISettable<float>> GetAlphaFloatSettable(Engine::Graphic& graphic) {
    return std::make_unique<GraphicAlphaFloatSettable>(graphic);
}
inline std::unique_ptr<ISettable<Engine::Color>> GetColorSettable(Engine::Graphic& graphic) {
    return std::make_unique<GraphicColorSettable>(graphic);
}
// Every call makes a new settable owned by the returned pointer, so two tweens on one element
// share only the property itself.
inline std::unique_ptr<ISettable<Engine::Vec2>> GetAnchoredPositionVector2Settable(Engine::RectTransform& rect) {
    return std::make_unique<RectTransformAnchoredPositionVector2Settable>(rect);
}
inline std::unique_ptr<ISettable<std::string>> GetStringSettable(Engine::Text& text) {
    return std::make_unique<TextStringSettable>(text);
}
inline std::unique_ptr<ISettable<float>> GetLocalRotationFloatSettable(Engine::RectTransform& rect) {
    return std::make_unique<TransformLocalRotationFloatSettable>(rect);
}
inline std::unique_ptr<ISettable<Engine::Vec3>> GetLocalScaleVector3Settable(Engine::RectTransform& rect) {
    return std::make_unique<TransformLocalScaleVector3Settable>(rect);
}

// Opacity of a group, or alpha of a graphic (an image or a text).
#define LUMAVELL_ALPHA_TWEENS(TargetType)                                                                         \
    inline AnimationSequence& FlashFrom(AnimationSequence& s, TargetType& t, float a, float d, std::int32_t es) { \
        return TweenFrom(s, GetAlphaFloatSettable(t), a, d, es);                                                  \
    }                                                                                                             \
    inline AnimationSequence& FadeTo(AnimationSequence& s, TargetType& t, float a, float d, std::int32_t es) {    \
        return TweenTo(s, GetAlphaFloatSettable(t), a, d, es);                                                    \
    }                                                                                                             \
    inline AnimationSequence& FadeFromTo(AnimationSequence& s, TargetType& t, float a, float b, float d,          \
                                         std::int32_t es) {                                                       \
        return TweenFromTo(s, GetAlphaFloatSettable(t), a, b, d, es);                                             \
    }                                                                                                             \
    inline AnimationSequence& FadeIn(AnimationSequence& s, TargetType& t, float d, std::int32_t es) {             \
        return TweenTo(s, GetAlphaFloatSettable(t), 1.0f, d, es);                                                 \
    }                                                                                                             \
    inline AnimationSequence& FadeOut(AnimationSequence& s, TargetType& t, float d, std::int32_t es) {            \
        return TweenTo(s, GetAlphaFloatSettable(t), 0.0f, d, es);                                                 \
    }                                                                                                             \
    inline AnimationSequence& FadeInFromZero(AnimationSequence& s, TargetType& t, float d, std::int32_t es) {     \
        return TweenFromTo(s, GetAlphaFloatSettable(t), 0.0f, 1.0f, d, es);                                       \
    }                                                                                                             \
    inline AnimationSequence& FadeOutFromOne(AnimationSequence& s, TargetType& t, float d, std::int32_t es) {     \
        return TweenFromTo(s, GetAlphaFloatSettable(t), 1.0f, 0.0f, d, es);                                       \
    }

// Each use defines seven functions for its type, where a and b are alphas, d is the duration and
// es the easing. FadeIn and FadeOut give only the end value, 1 or 0, and leave the start to
// TweenTo. FadeInFromZero and FadeOutFromOne fix both ends, so the alpha from before has no effect
// on them.
LUMAVELL_ALPHA_TWEENS(Engine::Group)
LUMAVELL_ALPHA_TWEENS(Engine::Graphic)
#undef LUMAVELL_ALPHA_TWEENS

// "FlashFrom" of the alpha of a graphic is called FadeFrom, as the screens name it.
inline AnimationSequence& FadeFrom(AnimationSequence& s, Engine::Graphic& g, float a, float d, std::int32_t es) {
    // Makes the same call as FlashFrom does for a graphic; a group has only the FlashFrom name
    // here.
    return TweenFrom(s, GetAlphaFloatSettable(g), a, d, es);
}
// The type of the third argument picks the overload: a float animates alpha alone, a Color the
// whole colour.
inline AnimationSequence& FadeFrom(AnimationSequence& s, Engine::Graphic& g, Engine::Color c, float d,
                                   std::int32_t es) {
    return TweenFrom(s, GetColorSettable(g), c, d, es);
}
// The alpha of c counts too: a target colour with alpha 0 fades the graphic out while its colour
// changes.
inline AnimationSequence& FadeTo(AnimationSequence& s, Engine::Graphic& g, Engine::Color c, float d, std::int32_t es) {
    return TweenTo(s, GetColorSettable(g), c, d, es);
}
// Both ends are whole colours; to keep the opacity steady, give from and to the same alpha.
inline AnimationSequence& FadeFromTo(AnimationSequence& s, Engine::Graphic& g, Engine::Color from, Engine::Color to,
                                     float d, std::int32_t es) {
    return TweenFromTo(s, GetColorSettable(g), from, to, d, es);
}

// Here v is the position to start from, given as an absolute anchored position and not as an
// offset.
inline AnimationSequence& MoveFrom(AnimationSequence& s, Engine::RectTransform& r, Engine::Vec2 v, float d,
                                   std::int32_t es) {
    return TweenFrom(s, GetAnchoredPositionVector2Settable(r), v, d, es);
}
inline AnimationSequence& MoveTo(AnimationSequence& s, Engine::RectTransform& r, Engine::Vec2 v, float d,
                                 std::int32_t es) {
    return TweenTo(s, GetAnchoredPositionVector2Settable(r), v, d, es);
}
// With both ends given, the movement is the same wherever the element was left, which suits an
// animation that can be interrupted and played again.
inline AnimationSequence& MoveFromTo(AnimationSequence& s, Engine::RectTransform& r, Engine::Vec2 from, Engine::Vec2 to,
                                     float d, std::int32_t es) {
    return TweenFromTo(s, GetAnchoredPositionVector2Settable(r), from, to, d, es);
}
// Takes an offset where MoveTo takes a position: for an element at {5, 20}, ShiftTo with {0, 10}
// aims at {5, 30}, MoveTo with {0, 10} at {0, 10}.
inline AnimationSequence& ShiftTo(AnimationSequence& s, Engine::RectTransform& r, Engine::Vec2 delta, float d,
                                  std::int32_t es) {
    return TweenBy(s, GetAnchoredPositionVector2Settable(r), delta, d, es);
}

// The new string is taken by value and moved on, so the caller may pass a temporary.
inline AnimationSequence& EditTo(AnimationSequence& s, Engine::Text& text, std::string to, float d, std::int32_t es) {
    return TweenTo(s, GetStringSettable(text), std::move(to), d, es);
}

inline AnimationSequence& RotateFrom(AnimationSequence& s, Engine::RectTransform& r, float a, float d,
                                     std::int32_t es) {
    return TweenFrom(s, GetLocalRotationFloatSettable(r), a, d, es);
}
// The angle is in degrees and is not wrapped, so going from 0 to 360 is a full turn and not a
// standstill.
inline AnimationSequence& RotateTo(AnimationSequence& s, Engine::RectTransform& r, float a, float d, std::int32_t es) {
    return TweenTo(s, GetLocalRotationFloatSettable(r), a, d, es);
}
// The direction follows from the numbers: 350 to 10 is a change of -340, the long way back. For
// the short way forward, pass 350 and 370.
inline AnimationSequence& RotateFromTo(AnimationSequence& s, Engine::RectTransform& r, float a, float b, float d,
                                       std::int32_t es) {
    return TweenFromTo(s, GetLocalRotationFloatSettable(r), a, b, d, es);
}

inline AnimationSequence& ScaleFrom(AnimationSequence& s, Engine::RectTransform& r, Engine::Vec3 v, float d,
                                    std::int32_t es) {
    return TweenFrom(s, GetLocalScaleVector3Settable(r), v, d, es);
}
inline AnimationSequence& ScaleTo(AnimationSequence& s, Engine::RectTransform& r, Engine::Vec3 v, float d,
                                  std::int32_t es) {
    return TweenTo(s, GetLocalScaleVector3Settable(r), v, d, es);
}
// The vectors are scale factors for each axis, not sizes: {0, 0, 1} to {1, 1, 1} grows an element
// from nothing to its own size.
inline AnimationSequence& ScaleFromTo(AnimationSequence& s, Engine::RectTransform& r, Engine::Vec3 from,
                                      Engine::Vec3 to, float d, std::int32_t es) {
    return TweenFromTo(s, GetLocalScaleVector3Settable(r), from, to, d, es);
}

// Looks at this group's own alpha only, not at whether its node is active or a parent is faded
// out. Any alpha above 0 counts, so a group at 0.01 in the middle of a fade is visible.
inline bool IsVisible(const Engine::Group& group) { return group.alpha > 0; }

// Opacity 0 and the node inactive at once, without a sequence.
inline void HideAndDeactivate(Engine::Node& node) {
    // Set before SetActive, so a listener to the change finds the opacity at 0 already. Activating
    // the node later does not restore it; the alpha has to be raised as well. Sequences on this
    // group are not cleared here.
    node.AddGroup().alpha = 0;
    node.SetActive(false);
}

}  // namespace Uif::Settables

namespace Uif::Extensions {

// The immediate counterpart of the alpha tweens. It writes the same component without a clamp, so
// an alpha tween still running on the graphic replaces the value at its next step.
struct GraphicExtension {
    // Keeps red, green and blue.
    static void SetAlpha(Lumavell::Engine::Graphic& graphic, float a) { graphic.color.a = a; }
};

}  // namespace Uif::Extensions
