#pragma once
// A throw-away PostgreSQL cluster for the store's tests: initdb in a
// temporary folder, a server on a unix socket in it (run as `nobody` when the
// tests run as root, since PostgreSQL refuses root), stopped and removed when
// the test program ends, and stopped too if the program dies, by a watcher
// process that waits on a pipe from it.

#include <memory>
#include <string>

namespace Lumavell::Server::Testing {

class PostgresCluster {
public:
    // The one cluster of this test program, started on first use; nullptr
    // with `why` set when the PostgreSQL server programs are not installed.
    static PostgresCluster* Shared(std::string& why);

    // A new, empty database; returns its postgresql:// address.
    std::string NewDatabase();
    // Drops a database NewDatabase made (and cuts what is still connected).
    void DropDatabase(const std::string& address);

    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

private:
    PostgresCluster() = default;
    void Start(const std::string& binaries);
    void Stop();
    std::string Address(const std::string& database) const;

    std::string binaries_;
    std::string folder_;
    int port_ = 0;
    int watcherPipe_ = -1;
    int databases_ = 0;
    bool running_ = false;
};

}  // namespace Lumavell::Server::Testing
