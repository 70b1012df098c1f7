/*
 * Builds a timeline by giving each appended task the current next start time, then plays it from
 * elapsed time. Update starts tasks as their time comes, rewinds for another cycle or finishes the
 * sequence. Times inside a cycle are relative to repeatTimeOffset.
 */
#include "toolkit/AnimationSequence.h"

#include <algorithm>

namespace Uif {

AnimationSequence& AnimationSequence::Append(std::unique_ptr<AnimationTask> task) {
    task->startTime = nextTaskStartTime;
    if (task->isDurationInfinite) {
        // An endless task does not extend duration, so a following Then does not wait for it, and
        // the sequence no longer ends by itself.
        isDurationInfinite = true;
    } else {
        duration = std::max(duration, nextTaskStartTime + task->duration);
    }
    taskList.push_back(std::move(task));
    return *this;
}

AnimationSequence& AnimationSequence::Then() {
    nextTaskStartTime = duration;
    return *this;
}

AnimationSequence& AnimationSequence::Wait(float seconds) {
    nextTaskStartTime += seconds;
    duration = std::max(duration, nextTaskStartTime);
    return *this;
}

AnimationSequence& AnimationSequence::Repeat(int count) {
    repeatCount = count;
    // Saved before the multiplication: a 2 s timeline with count 3 keeps a cycle of 2 and gets a
    // duration of 6.
    repeatDuration = duration;
    if (count <= 0) {
        isDurationInfinite = true;
    } else {
        duration *= static_cast<float>(count);
    }
    return *this;
}

void AnimationSequence::ResetTasks() {
    // Only the flags are cleared here. A nested sequence resets its own tasks when its Start runs
    // again.
    for (auto& task : taskList) {
        task->hasStarted = false;
        task->hasFinished = false;
    }
}

void AnimationSequence::Start() {
    index = 0;
    repeatIndex = 0;
    repeatTimeOffset = 0;
    ResetTasks();
}

void AnimationSequence::Update(float time) {
    float t = time - repeatTimeOffset;
    // By position, re-reading the size: an action may append to this sequence.
    for (std::size_t i = static_cast<std::size_t>(index); i < taskList.size(); ++i) {
        AnimationTask* task = taskList[i].get();
        if (task->startTime > t) break;
        if (!task->hasStarted) {
            task->hasStarted = true;
            task->Start();
        }
        task->Update(t - task->startTime);
        if (task->hasFinished) ++index;
    }
    // A positive count plays that many cycles in all (its duration is count
    // cycles long), so the last cycle ends the sequence.
    if (repeatCount != 0 && t >= repeatDuration && (repeatCount < 0 || repeatIndex < repeatCount - 1)) {
        index = 0;
        ++repeatIndex;
        // Equals the current time afterwards: a 2 s cycle seen at 2.1 s starts the next one at
        // 2.1.
        repeatTimeOffset += t;
        ResetTasks();
        return;
    }
    // t restarts with each cycle, so with a count it is compared with one cycle, not with the
    // total.
    float end = repeatCount > 0 ? repeatDuration : duration;
    if (!isDurationInfinite && t >= end) {
        hasFinished = true;
        Finish();
    }
}

void AnimationSequence::Finish() {
    for (; static_cast<std::size_t>(index) < taskList.size(); ++index) {
        taskList[static_cast<std::size_t>(index)]->Finish();
    }
}

}  // namespace Uif
