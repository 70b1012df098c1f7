#pragma once
// A `lumavell-server serve` process for tests: started on a port with a
// development certificate beside its database, killed without warning
// (SIGKILL) and started again on the same port and database.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace Lumavell::Net::Testing {

class ServerProcess {
public:
    // `program`: the lumavell-server executable; `folder` holds its database,
    // its certificate and what it prints. Port 0: the server binds a free port
    // itself on its first Start (a port picked beforehand can be taken by
    // another test before the server binds it), and restarts on that one.
    ServerProcess(std::filesystem::path program, std::filesystem::path folder, std::uint16_t port = 0);
    ~ServerProcess();  // Kill
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts it and waits until it listens; throws when it does not within
    // `limitSeconds` (its output is in the message).
    void Start(double limitSeconds = 20);
    void Kill();
    bool Running() const { return pid_ > 0; }

    // Known once started when constructed with port 0.
    std::uint16_t Port() const { return port_; }
    // The development certificate it printed (known after the first Start).
    const std::filesystem::path& Certificate() const { return certificate_; }

    // A port nothing listens on now.
    static std::uint16_t FreePort();

private:
    std::filesystem::path program_;
    std::filesystem::path folder_;
    std::uint16_t port_;
    std::filesystem::path certificate_;
    pid_t pid_ = -1;
    int starts_ = 0;
};

}  // namespace Lumavell::Net::Testing
