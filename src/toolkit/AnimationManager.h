#pragma once
// Runs every animation sequence of the user interface from the per-frame
// update, on one clock. A sequence may carry a handle (usually the object it
// animates): New with the same handle drops the old one, so a new animation of
// an element replaces the one still running on it.
//
// Each frame the owner of the main loop calls Update(now, delta); a level
// unload calls OnLevelUnloaded. After warm-up the walk allocates nothing.

#include <cstddef>
#include <memory>
#include <vector>

#include "toolkit/AnimationSequence.h"
#include "toolkit/Event.h"

namespace Uif {

class AnimationManager {
public:
    // The first manager becomes the instance; it stays so until destroyed.
    static AnimationManager* instance;

    AnimationManager();
    ~AnimationManager();
    AnimationManager(const AnimationManager&) = delete;
    AnimationManager& operator=(const AnimationManager&) = delete;

    // Clears a non-null handle first. The caller builds the returned sequence
    // at once; it starts at the next Update. Handles are compared by identity.
    AnimationSequence& New(const void* handle = nullptr);
    // Removed sequences stop where they are; their tasks are not finished.
    void Clear(const void* handle);
    void ClearAll();
    void OnLevelUnloaded() { ClearAll(); }

    // now: the game clock in seconds; deltaTime: the frame's elapsed time.
    void Update(double now, float deltaTime);

    std::size_t RunningCount() const;
    // Lets a level size the list once, so the walk never grows it.
    void Reserve(std::size_t sequences) { sequenceList_.reserve(sequences); }

    // Raised after each walk with the current time and the frame's delta.
    Event<float, float> AnimationUpdate;

private:
    struct Running {
        std::unique_ptr<AnimationSequence> sequence;
        // Kept in double so that long sessions keep sub-millisecond steps.
        double startClock = 0;
        bool removed = false;
    };

    void Compact();

    std::vector<Running> sequenceList_;
    // Removal during a walk is deferred: the sequence being updated may be the
    // one an action clears.
    int walking_ = 0;
};

}  // namespace Uif
