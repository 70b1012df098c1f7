// Whatever the service sends, the connection neither crashes nor throws: an
// unreadable message is reported and the connection stays up, and the
// pending call answered (if any) ends exactly once. The same bytes read as
// an envelope or a peer key fail only with NetError.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/EcdhKeyPair.h"
#include "net/KeyCoords.h"
#include "net/NetError.h"
#include "net/NetManager.h"
#include "net/SecureChannel.h"
#include "net/ServiceCommands.h"
#include "toolkit/Log.h"

namespace {

using namespace Lumavell::Net;

class SilentTransport : public IRpcTransport {
public:
    void Connect(std::uint64_t, std::chrono::milliseconds) override {}
    void Send(std::uint64_t, std::string text) override { last = std::move(text); }
    std::string last;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = (Systemf::Log::SetEcho(false), true);
    (void)silenced;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    SilentTransport transport;
    NetManager net(transport);
    net.Start();
    net.OnOpen(1);
    int calls = 0;
    net.Rpc(ServiceCommands::PING, ServiceCommands::PingArgs(0),
            [&](std::optional<std::string>, Jsonf::Value) { ++calls; });
    std::string id = RpcWire::ParseClientRequest(net.json, transport.last).id;
    // The input as it comes, and with the pending call's id spliced in where
    // it names one, so answers reach a real callback.
    std::string answered(text);
    for (std::size_t at = answered.find("ID"); at != std::string::npos; at = answered.find("ID", at + id.size())) {
        answered.replace(at, 2, id);
    }
    net.OnMessage(1, text);
    net.OnMessage(1, answered);
    if (!net.Available() || calls > 1) std::abort();
    net.Dispose();
    if (calls != 1) std::abort();

    SecureChannel::Key key{};
    try {
        auto envelope = net.json.Parse<SecureEnvelope>(text);
        SecureChannel::Open(key, envelope);
    } catch (const NetError&) {
    } catch (const Jsonf::JsonError&) {
    }
    std::span<const std::uint8_t> bytes(data, size);
    try {
        KeyCoords::FromBytes(bytes).ToBytes();
    } catch (const NetError&) {
    }
    if (size > 0 && (data[0] == 2 || data[0] == 3 || data[0] == 4)) {
        static const EcdhKeyPair pair = EcdhKeyPair::Generate();
        try {
            pair.SharedSecret(bytes);
        } catch (const NetError&) {
        }
    }
    return 0;
}
