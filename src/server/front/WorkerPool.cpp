/*
 * Workers sleep on wake_ and take jobs from the front of one shared queue. SerialQueue keeps its
 * own list and has at most one Drain in the pool at a time, which is what puts its jobs in order.
 */
#include "server/front/WorkerPool.h"

#include <exception>
#include <string>

#include "toolkit/Log.h"

namespace Lumavell::Server::Front {

namespace {

// An exception leaving a thread's function would end the process, and in Drain it would skip the
// step that moves the queue on.
void RunGuarded(const WorkerPool::Job& job) {
    try {
        job();
    } catch (const std::exception& e) {
        Systemf::Log::Error(std::string("Worker job failed: ") + e.what());
    } catch (...) {
        Systemf::Log::Error("Worker job failed");
    }
}

}  // namespace

WorkerPool::WorkerPool(std::size_t threads) {
    // With no threads, posted jobs would never run.
    if (threads == 0) threads = 1;
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a worker about to sleep cannot miss it.
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Post(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerPool::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Empty after the wait means stopping_ is set, so workers leave only once the queue is
            // drained.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so a job may itself call Post.
        RunGuarded(job);
    }
}

void SerialQueue::Post(WorkerPool::Job job) {
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // Only the call that flips running_ starts a Drain; later ones just add to the list.
        if (!running_) running_ = start = true;
    }
    // Holding self keeps the queue alive until its turn, so it must be owned by a shared_ptr.
    if (start) pool_.Post([self = shared_from_this()] { self->Drain(); });
}

std::size_t SerialQueue::Size() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

// One job per turn, then back to the end of the pool's line: a connection
// that floods calls shares the workers with the others instead of holding one.
void SerialQueue::Drain() {
    WorkerPool::Job job;
    {
        std::lock_guard lock(mutex_);
        // The emptied slot stays in front while the job runs, so Size still counts it.
        job = std::move(jobs_.front());
    }
    RunGuarded(job);
    {
        std::lock_guard lock(mutex_);
        jobs_.pop_front();
        if (jobs_.empty()) {
            // Cleared under the same lock as the empty test; otherwise a job posted in between
            // would be left without a Drain.
            running_ = false;
            return;
        }
    }
    pool_.Post([self = shared_from_this()] { self->Drain(); });
}

}  // namespace Lumavell::Server::Front
