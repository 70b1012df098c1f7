#include "net/ServiceConnection.h"

namespace Lumavell::Net {

ServiceConnection::ServiceConnection(WssTransport::Options transport, NetManager::Options net)
    : transport_(std::move(transport)), net_(transport_, std::move(net)) {}

ServiceConnection::~ServiceConnection() { Dispose(); }

void ServiceConnection::Start() {
    transport_.Start(net_);
    net_.Start();
}

void ServiceConnection::Dispose() {
    net_.Dispose();
    transport_.Dispose();
    // A call the network thread entered while the first Dispose ran (an
    // identify racing it) fails now: nothing can answer it any more.
    net_.Dispose();
}

}  // namespace Lumavell::Net
