#pragma once
// A timeline of tasks built by chaining: tasks are appended at a running next
// start time (so tasks appended one after another run in parallel), Then moves
// that time to the end of everything so far, Wait adds a pause, Repeat loops.
//
//   auto& s = manager.New(&page);
//   FadeOut(s, *page.group, 0.25f, EsType::None);            // these two run
//   ScaleTo(s, page.rect, {0.9f, 0.9f, 1}, 0.25f, EsType::CubicIn);  // in parallel
//   s.Then().Call(done);                                     // when both have ended

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/AnimationTask.h"
#include "toolkit/InstantTasks.h"
#include "toolkit/Lifetime.h"
#include "toolkit/Settable.h"

namespace Uif {

class AnimationSequence : public AnimationTask {
public:
    explicit AnimationSequence(const void* sequenceHandle = nullptr) : handle(sequenceHandle) {}

    AnimationSequence& Append(std::unique_ptr<AnimationTask> task);
    // Puts a reusable building step inline.
    AnimationSequence& Append(const std::function<AnimationSequence&(AnimationSequence&)>& builder) {
        return builder(*this);
    }
    AnimationSequence& Then();
    AnimationSequence& Wait(float seconds);
    // count < 0 loops for ever (the only use in the game); count 0 makes the
    // sequence endless without repeating; count > 0 plays the timeline built
    // so far count times in all.
    AnimationSequence& Repeat(int count);

    AnimationSequence& Call(std::function<void()> action) {
        return Append(std::make_unique<Tasks::CallTask>(std::move(action)));
    }
    template <class T>
    AnimationSequence& Set(std::unique_ptr<Settables::ISettable<T>> settable, std::type_identity_t<T> value) {
        return Append(std::make_unique<Tasks::SetTask<T>>(std::move(settable), std::move(value)));
    }
    // An object that carries a Lifetime is held weakly: when it is gone by
    // the time the task runs, the sequence ends with a logged error. Any other
    // object must outlive the sequence (or clear it).
    template <class Object>
    requires requires(Object& o) { o.SetActive(true); }
    AnimationSequence& SetActive(Object& object, bool active) {
        if constexpr (Tracked<Object>) {
            return Call(
                [ref = WeakRef<Object>(object), active] { ref.Checked("the object to activate").SetActive(active); });
        } else {
            return Call([&object, active] { object.SetActive(active); });
        }
    }
    template <class Object>
    AnimationSequence& Activate(Object& object) {
        return SetActive(object, true);
    }
    template <class Object>
    AnimationSequence& Deactivate(Object& object) {
        return SetActive(object, false);
    }

    // A new cycle (of this sequence or of one it is nested in) starts every
    // task afresh.
    void Start() override;
    void Update(float time) override;
    void Finish() override;

    std::vector<std::unique_ptr<AnimationTask>> taskList;
    int repeatCount = 0;
    float repeatDuration = 0;
    float nextTaskStartTime = 0;
    int index = 0;
    int repeatIndex = 0;
    float repeatTimeOffset = 0;
    // Identity used by AnimationManager::New and Clear; never dereferenced.
    const void* handle = nullptr;

private:
    void ResetTasks();
};

}  // namespace Uif
