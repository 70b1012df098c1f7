/*
 * Runs posted tasks on a fixed set of threads, at least one, that share a queue under one mutex,
 * until the destructor's stop flag ends each thread's loop.
 */
#include "net/webcache/DecodeWorkers.h"

#include <algorithm>

namespace Lumavell::Net {

DecodeWorkers::DecodeWorkers(int threads) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Run(); });
}

DecodeWorkers::~DecodeWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void DecodeWorkers::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void DecodeWorkers::Run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // Checked before the queue, so a stop wins over waiting tasks.
            if (stopping_) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs unlocked, so other threads can post and take tasks meanwhile.
        task();
    }
}

}  // namespace Lumavell::Net
