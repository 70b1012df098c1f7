#pragma once
// Work posted from any thread (network answers, translations, error events)
// to run on the main thread at the next frame. The lock guards only the list:
// a batch is swapped out and run unlocked, so a posting thread never waits for
// the main thread's actions, and an action that posts again runs next frame.

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace Lumavell {

class MainThreadQueue {
public:
    // Any thread.
    void Post(std::function<void()> action);

    // Main thread, once per frame: runs what was queued before this call, in
    // order. An action that throws is logged as an error and the next one
    // runs. Returns the number of actions run.
    std::size_t RunPending();

    // Drops every queued action, and the rest of a batch that is running
    // (a level unloaded by one of its actions).
    void Clear();

    std::size_t PendingCount() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
    // Main thread only; kept between frames so its capacity is reused.
    std::vector<std::function<void()>> running_;
    bool runningNow_ = false;  // guarded by mutex_
    std::atomic<bool> dropRest_{false};
};

}  // namespace Lumavell
