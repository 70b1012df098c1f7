#pragma once
// Threads that run the service's blocking work (commands talk to the
// database) away from the network threads, and a serial queue over them: the
// calls of one connection run one at a time, in the order they came, so a
// login is done before the next call reads the caller, and answers leave in
// request order.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Lumavell::Server::Front {

class WorkerPool {
public:
    using Job = std::function<void()>;

    explicit WorkerPool(std::size_t threads);
    // Runs what is queued, then joins.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // A job that throws is logged and dropped; the worker goes on.
    void Post(Job job);

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Jobs posted here run on the pool one after another, never two at once.
class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
public:
    explicit SerialQueue(WorkerPool& pool) : pool_(pool) {}
    void Post(WorkerPool::Job job);
    // Jobs waiting or running.
    std::size_t Size() const;

private:
    void Drain();

    WorkerPool& pool_;
    mutable std::mutex mutex_;
    std::deque<WorkerPool::Job> jobs_;
    bool running_ = false;
};

}  // namespace Lumavell::Server::Front
