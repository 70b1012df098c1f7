#pragma once
// What NetManager needs from a socket: one connection attempt at a time and
// text frames sent on it. Every attempt carries the generation NetManager
// gave it; the transport reports its outcome back with that generation
// (NetManager::OnOpen, OnClose, OnError, OnMessage), so notifications of an
// old socket are told apart and dropped. A failed attempt must be reported
// through OnError or OnClose: the reconnect cycle relies on it.

#include <chrono>
#include <cstdint>
#include <string>

namespace Lumavell::Net {

class IRpcTransport {
public:
    virtual ~IRpcTransport() = default;
    // Starts connecting after `delay` (without blocking the caller). A socket
    // of an older generation that is still open is closed: NetManager has
    // given it up (an unanswered ping, for one) and ignores it from now on.
    virtual void Connect(std::uint64_t generation, std::chrono::milliseconds delay) = 0;
    // Queues one text frame on the connection `generation`; a send on a
    // connection that is gone is dropped (its loss is being reported).
    virtual void Send(std::uint64_t generation, std::string text) = 0;
};

}  // namespace Lumavell::Net
