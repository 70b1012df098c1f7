#pragma once
// The connection to the service as the game holds it: the socket and the
// NetManager over it, built, started and stopped in the one order that is
// safe. Dispose fails what still waits, stops reconnecting and joins the
// network thread, so no callback or event runs after it returns.

#include <memory>

#include "net/NetManager.h"
#include "net/WssTransport.h"

namespace Lumavell::Net {

class ServiceConnection {
public:
    // Throws NetError when the transport cannot be made (an unreadable CA file).
    ServiceConnection(WssTransport::Options transport, NetManager::Options net);
    ~ServiceConnection();
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    // The network thread and the first connection attempt; returns at once.
    void Start();
    void Dispose();

    NetManager& Net() { return net_; }
    const ServiceEndpoint& Endpoint() const { return transport_.Endpoint(); }

private:
    WssTransport transport_;
    NetManager net_;
};

}  // namespace Lumavell::Net
