#pragma once
// What runs on an animation timeline: instant tasks (actions, set values),
// timed tasks that ease a value, and sequences of tasks.

#include <cstdint>

#include "toolkit/Easing.h"

namespace Uif {

class AnimationTask {
public:
    virtual ~AnimationTask() = default;

    virtual void Start() {}
    // time: seconds since the task's start.
    virtual void Update(float time) {}
    virtual void Finish() {}

    float duration = 0;
    bool isDurationInfinite = false;
    bool hasStarted = false;
    bool hasFinished = false;
    // Position on the owning sequence's timeline.
    float startTime = 0;
};

// A timed task that eases a target: Apply receives the eased fraction, which
// is not clamped (on the last frame it may lie past 1 just before Finish
// writes the end value).
template <class T>
class TimedAnimationTask : public AnimationTask {
public:
    TimedAnimationTask(T taskTarget, float taskDuration, std::int32_t easing)
        : target(std::move(taskTarget)), esType(easing) {
        duration = taskDuration;
        durationRecip = taskDuration > 0 ? 1 / taskDuration : 0;
    }

    void Update(float time) override {
        // A zero-length task goes straight to its end.
        float fraction = duration > 0 ? time * durationRecip : 1;
        Apply(Es::Calc(esType, fraction));
        if (time >= duration) {
            hasFinished = true;
            Finish();
        }
    }

    virtual void Apply(float t) = 0;

    T target;
    float durationRecip = 0;
    std::int32_t esType = EsType::None;
};

}  // namespace Uif
