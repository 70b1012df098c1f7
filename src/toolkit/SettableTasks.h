#pragma once
// Tween tasks over settables. Start and end may be read from the target when
// the task starts rather than when the sequence is built, which is what lets
// one sequence chain several tweens of the same property: each picks up where
// the previous one left off.
//
// Value types: float and any vector with +, - and * float (the engine's Vec2
// and Vec3) ease linearly and follow overshooting curves; colours (anything
// with float r, g, b, a) clamp the fraction so they stay between their two
// colours; strings go through StringLerp.

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "toolkit/AnimationTask.h"
#include "toolkit/Settable.h"
#include "toolkit/StringLerp.h"

namespace Uif::Tasks {

template <class T>
class SettableTask : public TimedAnimationTask<std::unique_ptr<Settables::ISettable<T>>> {
    using Base = TimedAnimationTask<std::unique_ptr<Settables::ISettable<T>>>;

public:
    SettableTask(std::unique_ptr<Settables::ISettable<T>> settable, float taskDuration, std::int32_t easing)
        : Base(std::move(settable), taskDuration, easing) {}

    void Start() override {
        if (setStartFromTarget) start = this->target->Get();
        if (setEndFromTarget) end = this->target->Get();
    }
    // A task finished without having started (a sequence that ends early)
    // resolves its target-relative values first, so it writes a real end
    // value rather than a default one.
    void Finish() override {
        if (!this->hasStarted) Start();
        this->target->Set(end);
    }

    T start{};
    T end{};
    bool setStartFromTarget = false;
    bool setEndFromTarget = false;
};

template <class T>
concept LinearValue = requires(T a, T b, float t) {
    { a + (b - a) * t } -> std::convertible_to<T>;
};

template <class T>
concept ColorValue = requires(T c) {
    c.r;
    c.g;
    c.b;
    c.a;
};

// start + delta * t: floats and vectors (FloatSettableTask, Vector2SettableTask,
// Vector3SettableTask). A relative task moves by delta from wherever the
// target is when it starts.
template <LinearValue T>
class LinearSettableTask final : public SettableTask<T> {
public:
    using SettableTask<T>::SettableTask;

    void Start() override {
        SettableTask<T>::Start();
        if (isRelative) {
            this->start = this->target->Get();
            this->end = this->start + delta;
        } else {
            delta = this->end - this->start;
        }
    }
    void Apply(float t) override { this->target->Set(this->start + delta * t); }

    T delta{};
    bool isRelative = false;
};

using FloatSettableTask = LinearSettableTask<float>;

template <ColorValue C>
class ColorSettableTask final : public SettableTask<C> {
public:
    using SettableTask<C>::SettableTask;

    void Apply(float t) override {
        if (!(t > 0)) t = 0;
        if (t > 1) t = 1;
        C c = this->start;
        c.r = this->start.r + (this->end.r - this->start.r) * t;
        c.g = this->start.g + (this->end.g - this->start.g) * t;
        c.b = this->start.b + (this->end.b - this->start.b) * t;
        c.a = this->start.a + (this->end.a - this->start.a) * t;
        this->target->Set(c);
    }
};

class StringSettableTask final : public SettableTask<std::string> {
public:
    using SettableTask<std::string>::SettableTask;

    void Start() override {
        SettableTask<std::string>::Start();
        lerp.emplace(start, end);
    }
    void Apply(float t) override {
        if (lerp) target->Set(lerp->Lerp(t));
    }

    std::optional<StringLerp> lerp;
};

// The task that tweens a value of type T.
template <class T>
struct TweenTaskFor;
template <>
struct TweenTaskFor<std::string> {
    using Type = StringSettableTask;
};
template <class T>
requires ColorValue<T>
struct TweenTaskFor<T> {
    using Type = ColorSettableTask<T>;
};
template <class T>
requires(LinearValue<T> && !ColorValue<T> && !std::is_same_v<T, std::string>) struct TweenTaskFor<T> {
    using Type = LinearSettableTask<T>;
};

}  // namespace Uif::Tasks
