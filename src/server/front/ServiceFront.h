#pragma once
// The service's network front on one port: TLS, then per connection either a
// WebSocket upgrade on /websocket, which becomes an RPC session, or plain
// HTTPS requests for the site (MIDI files, covers, the registration page).
// Commands and site requests run on a worker pool, never on the network
// threads. The TLS and WebSocket code stays inside ServiceFront.cpp.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "server/CommandHandler.h"
#include "server/SiteBackend.h"

namespace Lumavell::Server::Front {

struct FrontOptions {
    std::string address = "0.0.0.0";
    std::uint16_t port = 8443;          // 0: any free port (tests)
    std::filesystem::path certificate;  // PEM chain
    std::filesystem::path key;          // PEM private key
    // Ask every client for the key agreement right after it connects.
    bool secureHandshake = true;
    // A text frame longer than this closes the connection with 1009 and a
    // reason; the service stays up.
    std::size_t maxFrameBytes = 1024 * 1024;
    std::size_t ioThreads = 2;
    std::size_t workerThreads = 8;
};

class ServiceFront {
public:
    // Throws std::runtime_error naming the file when the certificate or the
    // key cannot be read, or the address cannot be bound.
    ServiceFront(FrontOptions options, CommandHandler& handler, SiteBackend& site);
    // Stops and joins.
    ~ServiceFront();
    ServiceFront(const ServiceFront&) = delete;
    ServiceFront& operator=(const ServiceFront&) = delete;

    // Accepting from here on, on the network threads.
    void Start();
    // Closes the listener and every connection, then joins the threads.
    // Calls already running finish first.
    void Stop();

    // The bound port (the real one when the options asked for 0).
    std::uint16_t Port() const;
    // Connections open now.
    std::size_t ConnectionCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Lumavell::Server::Front
