#pragma once
// Building tweens into a sequence from a settable. Each appends one task at
// the sequence's next start time and returns the sequence, so calls chain.
// The named forms over the engine's nodes (FadeTo, MoveTo, ScaleTo, EditTo,
// ...) wrap these with the node's settable.

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "toolkit/AnimationSequence.h"
#include "toolkit/SettableTasks.h"

namespace Uif::Settables {

template <class T>
using TweenTask = typename Tasks::TweenTaskFor<T>::Type;

// From the value the target has when the task starts to `end`.
template <class T>
AnimationSequence& TweenTo(AnimationSequence& sequence, std::unique_ptr<ISettable<T>> settable,
                           std::type_identity_t<T> end, float duration, std::int32_t esType) {
    auto task = std::make_unique<TweenTask<T>>(std::move(settable), duration, esType);
    task->setStartFromTarget = true;
    task->end = std::move(end);
    return sequence.Append(std::move(task));
}

// From `start` back to the value the target has when the task starts.
template <class T>
AnimationSequence& TweenFrom(AnimationSequence& sequence, std::unique_ptr<ISettable<T>> settable,
                             std::type_identity_t<T> start, float duration, std::int32_t esType) {
    auto task = std::make_unique<TweenTask<T>>(std::move(settable), duration, esType);
    task->start = std::move(start);
    task->setEndFromTarget = true;
    return sequence.Append(std::move(task));
}

template <class T>
AnimationSequence& TweenFromTo(AnimationSequence& sequence, std::unique_ptr<ISettable<T>> settable,
                               std::type_identity_t<T> start, std::type_identity_t<T> end, float duration,
                               std::int32_t esType) {
    auto task = std::make_unique<TweenTask<T>>(std::move(settable), duration, esType);
    task->start = std::move(start);
    task->end = std::move(end);
    return sequence.Append(std::move(task));
}

// By `delta` from wherever the target is when the task starts (ShiftTo).
template <Tasks::LinearValue T>
AnimationSequence& TweenBy(AnimationSequence& sequence, std::unique_ptr<ISettable<T>> settable,
                           std::type_identity_t<T> delta, float duration, std::int32_t esType) {
    auto task = std::make_unique<Tasks::LinearSettableTask<T>>(std::move(settable), duration, esType);
    task->isRelative = true;
    task->delta = std::move(delta);
    return sequence.Append(std::move(task));
}

}  // namespace Uif::Settables
