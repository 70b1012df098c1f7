#pragma once
// Tasks of no duration: they finish as they start.

#include <functional>
#include <memory>
#include <utility>

#include "toolkit/AnimationTask.h"
#include "toolkit/Settable.h"

namespace Uif::Tasks {

class InstantTask : public AnimationTask {
public:
    void Start() override { hasFinished = true; }
};

// Marked finished before the action runs, so an action that throws still
// leaves the task finished.
class CallTask final : public InstantTask {
public:
    explicit CallTask(std::function<void()> taskAction) : action(std::move(taskAction)) {}
    void Start() override {
        hasFinished = true;
        if (action) action();
    }
    std::function<void()> action;
};

template <class T>
class SetTask final : public InstantTask {
public:
    SetTask(std::unique_ptr<Settables::ISettable<T>> taskSettable, T taskValue)
        : settable(std::move(taskSettable)), value(std::move(taskValue)) {}
    void Start() override {
        hasFinished = true;
        settable->Set(value);
    }
    std::unique_ptr<Settables::ISettable<T>> settable;
    T value;
};

}  // namespace Uif::Tasks
