#pragma once
// Open connections shared by the worker threads: a thread takes one for the
// length of one store call and gives it back, so each connection is used by
// one thread at a time. At most `limit` are open; a thread beyond that waits.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "server/store/SqlConnection.h"

namespace Lumavell::Server {

class ConnectionPool {
public:
    using Factory = std::function<std::unique_ptr<SqlConnection>()>;

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<SqlConnection> connection)
            : pool_(&pool), connection_(std::move(connection)) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (connection_) pool_->Return(std::move(connection_));
        }
        SqlConnection& operator*() const { return *connection_; }
        SqlConnection* operator->() const { return connection_.get(); }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<SqlConnection> connection_;
    };

    ConnectionPool(Factory factory, int limit) : factory_(std::move(factory)), limit_(limit < 1 ? 1 : limit) {}

    Lease Acquire();

private:
    void Return(std::unique_ptr<SqlConnection> connection);

    Factory factory_;
    int limit_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    int open_ = 0;
};

}  // namespace Lumavell::Server
