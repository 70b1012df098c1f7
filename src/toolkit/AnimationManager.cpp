/*
 * Keeps a list of sequences and advances each against the clock value at which it first ran.
 * Removal only marks an entry; Compact erases the marked ones once no walk is in progress, so
 * actions may create or clear sequences from inside Update.
 */
#include "toolkit/AnimationManager.h"

#include <exception>
#include <string>

#include "toolkit/Log.h"

namespace Uif {

AnimationManager* AnimationManager::instance = nullptr;

AnimationManager::AnimationManager() {
    if (instance == nullptr) instance = this;
}

AnimationManager::~AnimationManager() {
    if (instance == this) instance = nullptr;
}

AnimationSequence& AnimationManager::New(const void* handle) {
    // A null handle is not cleared, because Clear would match every sequence that was created
    // without one.
    if (handle != nullptr) Clear(handle);
    sequenceList_.push_back({std::make_unique<AnimationSequence>(handle), 0, false});
    return *sequenceList_.back().sequence;
}

void AnimationManager::Clear(const void* handle) {
    for (Running& r : sequenceList_) {
        if (r.sequence->handle == handle) r.removed = true;
    }
    if (walking_ == 0) Compact();
}

void AnimationManager::ClearAll() {
    for (Running& r : sequenceList_) r.removed = true;
    if (walking_ == 0) Compact();
}

std::size_t AnimationManager::RunningCount() const {
    std::size_t count = 0;
    for (const Running& r : sequenceList_) count += r.removed ? 0 : 1;
    return count;
}

void AnimationManager::Compact() {
    std::erase_if(sequenceList_, [](const Running& r) { return r.removed; });
}

void AnimationManager::Update(double now, float deltaTime) {
    // A counter rather than a flag, so a nested Update does not compact the list under the outer
    // walk.
    ++walking_;
    // By position, re-reading the size: sequences created by actions during
    // the walk are started and updated in this same walk.
    for (std::size_t i = 0; i < sequenceList_.size(); ++i) {
        if (sequenceList_[i].removed) continue;
        // An action may grow the list and move its entries, so entries are indexed afresh after
        // each call; the sequence itself stays at its heap address.
        AnimationSequence* sequence = sequenceList_[i].sequence.get();
        try {
            if (!sequence->hasStarted) {
                sequenceList_[i].startClock = now;
                sequence->startTime = static_cast<float>(now);
                sequence->hasStarted = true;
                sequence->Start();
            }
            // Subtracted in double and only then narrowed, which keeps small steps exact when the
            // clock is large.
            sequence->Update(static_cast<float>(now - sequenceList_[i].startClock));
            if (sequence->hasFinished) sequenceList_[i].removed = true;
        } catch (const std::exception& e) {
            Systemf::Log::Error(std::string("Animation Sequence throws\n") + e.what());
            // A sequence that throws is dropped, and the walk goes on with the others.
            sequenceList_[i].removed = true;
        } catch (...) {
            Systemf::Log::Error("Animation Sequence throws\nunknown exception");
            sequenceList_[i].removed = true;
        }
    }
    --walking_;
    if (walking_ == 0) Compact();
    if (AnimationUpdate.HasSubscribers()) AnimationUpdate.Invoke(static_cast<float>(now), deltaTime);
}

}  // namespace Uif
