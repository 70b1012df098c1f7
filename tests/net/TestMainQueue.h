#pragma once
// The scheduler's main-thread queue as the network tests need it: posted
// from any thread, run on the test's own.

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace Lumavell::Net::Testing {

struct MainQueue {
    void Post(std::function<void()> action) {
        std::lock_guard lock(mutex);
        actions.push_back(std::move(action));
    }
    void Run() {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(actions);
        }
        for (auto& action : batch) action();
    }
    std::mutex mutex;
    std::vector<std::function<void()>> actions;
};

}  // namespace Lumavell::Net::Testing
