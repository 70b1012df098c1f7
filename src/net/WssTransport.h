#pragma once
// The socket under NetManager: a WebSocket over TLS (wss) to the service.
// One thread runs every network operation, timer and notification of the
// connection in order, so the connection has one state machine and never
// races itself; Connect and Send only post work to it and return at once.
//
// The peer must prove who it is: its certificate chain is checked against
// the system's trusted certificates (or the CA file of the settings) and its
// name against the service's host. NetManager sends the password right after
// the socket opens, so a peer that fails these checks never sees it.
//
//   WssTransport transport({.endpoint = ParseServiceUrl(url, "--service")});
//   NetManager net(transport, options);
//   transport.Start(net);  // the thread and the timers
//   net.Start();           // the first connection attempt
//   ...
//   net.Dispose();
//   transport.Dispose();   // joins the thread; nothing reaches net after it
//
// All TLS and WebSocket code lives in WssTransport.cpp (it compiles slowly).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "net/IRpcTransport.h"
#include "net/ServiceEndpoint.h"

namespace Lumavell::Net {

class NetManager;

class WssTransport final : public IRpcTransport {
public:
    struct Options {
        ServiceEndpoint endpoint;
        // Empty: the system's trusted certificates.
        std::filesystem::path caFile;
        // NetManager::Ping runs this often (the service's 50 s by default).
        std::chrono::milliseconds pingInterval{50000};
        // How often calls past their time are failed (NetManager::ExpireCalls).
        std::chrono::milliseconds expiryTick{250};
        // For the TCP, TLS and WebSocket handshakes of one attempt together.
        std::chrono::milliseconds connectTimeout{10000};
        // A longer message from the service fails the connection.
        std::size_t maxMessageBytes = std::size_t{16} << 20;
    };

    // Loads the trusted certificates. Throws NetError naming the CA file when
    // it cannot be read.
    explicit WssTransport(Options options);
    // Dispose.
    ~WssTransport() override;
    WssTransport(const WssTransport&) = delete;
    WssTransport& operator=(const WssTransport&) = delete;

    // Starts the network thread and the ping and expiry timers; every
    // notification goes to `net` until Dispose. Once.
    void Start(NetManager& net);
    // Closes the socket (politely, for at most a moment), stops the timers
    // and joins the thread. Final; call it from any thread but the network
    // thread (a callback), which it cannot join.
    void Dispose();

    void Connect(std::uint64_t generation, std::chrono::milliseconds delay) override;
    void Send(std::uint64_t generation, std::string text) override;

    const ServiceEndpoint& Endpoint() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Lumavell::Net
