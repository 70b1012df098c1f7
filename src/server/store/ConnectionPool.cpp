/*
 * Acquire prefers an idle connection and opens a new one only while open_, which counts idle and
 * lent ones together, is below limit_.
 */
#include "server/store/ConnectionPool.h"

namespace Lumavell::Server {

ConnectionPool::Lease ConnectionPool::Acquire() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return !idle_.empty() || open_ < limit_; });
    if (!idle_.empty()) {
        std::unique_ptr<SqlConnection> connection = std::move(idle_.back());
        idle_.pop_back();
        connection->Reused();
        return Lease(*this, std::move(connection));
    }
    // Counted before unlocking, so that other threads cannot pass limit_ while factory_ runs; if
    // it throws, the slot is given back and a waiter woken.
    ++open_;
    lock.unlock();
    try {
        return Lease(*this, factory_());
    } catch (...) {
        lock.lock();
        --open_;
        available_.notify_one();
        throw;
    }
}

void ConnectionPool::Return(std::unique_ptr<SqlConnection> connection) {
    std::lock_guard lock(mutex_);
    if (connection->Healthy()) {
        idle_.push_back(std::move(connection));
    } else {
        --open_;  // a lost connection is closed; the next caller opens a new one
        connection.reset();
    }
    available_.notify_one();
}

}  // namespace Lumavell::Server
