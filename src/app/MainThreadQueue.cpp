/*
 * Posted actions gather in queue_ under the mutex. RunPending swaps them into running_ and calls
 * them unlocked, while Clear empties queue_ and raises dropRest_, which the loop reads before each
 * action. runningNow_ ties the two together: it is set with the swap and falls only after the
 * batch is destroyed.
 */
#include "app/MainThreadQueue.h"

#include <exception>
#include <utility>

#include "toolkit/Log.h"

namespace Lumavell {

void MainThreadQueue::Post(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(action));
}

std::size_t MainThreadQueue::RunPending() {
    {
        std::lock_guard lock(mutex_);
        // Not re-entrant: an action that runs the queue itself gets nothing.
        if (queue_.empty() || runningNow_) return 0;
        // running_ was left empty by the last clear(), so queue_ gets an empty list with that
        // capacity.
        running_.swap(queue_);
        runningNow_ = true;
        dropRest_.store(false, std::memory_order_relaxed);
    }
    std::size_t ran = 0;
    for (auto& action : running_) {
        if (dropRest_.load(std::memory_order_relaxed)) break;
        // Counted before the call, so an action that throws or is empty counts too.
        ++ran;
        try {
            if (action) action();
        } catch (const std::exception& e) {
            Systemf::Log::Error(e.what());
        } catch (...) {
            Systemf::Log::Error("Unknown exception in a main-thread action");
        }
    }
    running_.clear();
    std::lock_guard lock(mutex_);
    runningNow_ = false;
    return ran;
}

void MainThreadQueue::Clear() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queue_);
        if (runningNow_) dropRest_.store(true, std::memory_order_relaxed);
    }
    // Destroyed outside the lock: a dropped action's captures may post again.
}

std::size_t MainThreadQueue::PendingCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace Lumavell
