// Whatever a client sends, the service's session neither crashes nor throws,
// and everything it writes back is a well-formed "SvAppHandleRpcResponse".
// Each input goes in as a frame and, sealed under the agreed channel key, as
// the inside of an envelope; the same bytes are also a site request's path
// and a posted form.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "net/EcdhKeyPair.h"
#include "net/RpcWire.h"
#include "net/SecureChannel.h"
#include "server/front/FormEncoding.h"
#include "server/front/RpcSession.h"
#include "server/front/SiteRoutes.h"
#include "storage/JsonContext.h"
#include "toolkit/Log.h"

namespace {

using namespace Lumavell::Server;
using namespace Lumavell::Net;

// Returns the arguments of a command as its result, so text chosen by the client also travels back
// through the session's response path.
class EchoHandler : public CommandHandler {
public:
    CommandOutcome Handle(Caller& caller, std::string_view command, const Jsonf::Value& args) override {
        if (command == "ClAppUserLogin") {
            if (const Jsonf::Value* name = args.Find("name"); name && name->IsString()) {
                caller.userName = std::string(name->AsString());
            }
        }
        // Lets an input reach the handler-failure path. Neither call to Process below is guarded,
        // so an exception the session let through would end the run.
        if (command == "Throw") throw std::runtime_error("thrown");
        return CommandOutcome::Ok(json.Stringify(args));
    }
    Jsonf::JsonContext json;
};

// Stands behind the routes and checks what they pass on: a hash or file name that fails its own
// validity test must not get this far, and aborts if it does.
class NoSite : public SiteBackend {
public:
    std::optional<std::string> MidiFile(std::string_view hash) override {
        if (!Front::IsMidiHash(hash)) std::abort();
        return std::nullopt;
    }
    std::optional<std::string> Cover(std::string_view name) override {
        if (!Front::IsPlainFileName(name)) std::abort();
        return std::string("PNG");
    }
    SignUpOutcome SignUp(std::string_view, std::string_view, std::string_view) override { return {true, "<ok>"}; }
};

// Plays the client's half of the key handshake, so that the session and the fixture end up with
// the same channel key.
struct Fixture {
    Fixture() {
        Systemf::Log::SetEcho(false);
        // The callback captures this, so the fixture has to stay where it was built; the
        // function-level static below ensures that.
        session = std::make_shared<Front::RpcSession>(
            handler, pool, Caller{"192.0.2.1", "", ""}, [this](std::string text) { sent.push_back(std::move(text)); },
            Front::RpcSession::Options{});
        session->SendHandshake();
        RpcWire::ServerMessage request = RpcWire::ParseServerMessage(json, sent.back());
        EcdhKeyPair pair = EcdhKeyPair::Generate();
        // Combines the fixture's private key with the public key from the session's handshake
        // request. The session can derive the same key only after the reply below brings it this
        // pair's public key.
        key = SecureChannel::DeriveKey(pair.SharedSecret(RpcWire::ReadHandshakeKey(request.args)));
        // Cleared before the reply goes in, so the check that follows sees only what the session
        // writes in response to it, which must be nothing.
        sent.clear();
        session->Process(RpcWire::StringifyReturnSuccess(json, "fuzz0000.000", request.id,
                                                         RpcWire::HandshakeAnswer{pair.PublicKey()}));
        if (!session->HasChannelKey() || !sent.empty()) std::abort();
    }

    Jsonf::JsonContext json;
    EchoHandler handler;
    NoSite site;
    Front::WorkerPool pool{1};
    // Members are destroyed in reverse order, so the handler, the pool and this list, which the
    // callback fills, outlive the fixture's hold on the session.
    std::vector<std::string> sent;
    std::shared_ptr<Front::RpcSession> session;
    SecureChannel::Key key{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One session and one key serve the whole run, so what an input does to the session can affect
    // later ones. Only the sent frames are cleared each time.
    static Fixture fixture;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    fixture.sent.clear();
    fixture.session->Process(text);
    // Inside an envelope whose key is the inner request's id when it has one.
    std::string id = "fuzz0000.001";
    // Text that cannot be read as a client request keeps the default id and is still sealed and
    // sent.
    try {
        id = RpcWire::ParseClientRequest(fixture.json, text).id;
    } catch (const std::exception&) {
    }
    // Random bytes would practically never form an envelope that opens, so the input is sealed
    // with the shared key to get it past decryption.
    fixture.session->Process(fixture.json.Stringify(SecureChannel::Seal(fixture.key, id, text)));
    for (const std::string& frame : fixture.sent) {
        RpcWire::ServerMessage message = RpcWire::ParseServerMessage(fixture.json, frame);  // throws: a crash
        if (message.command != RpcWire::SV_HANDLE_RPC_RESPONSE) std::abort();
        RpcWire::ReadRpcResponse(message.args);
    }

    Front::ParseForm(text);
    Front::EscapeHtml(text);
    // Under each method the input is first the request target, then the body posted to a fixed
    // path, because random text would hardly ever spell that path itself.
    for (const char* method : {"GET", "POST"}) {
        Front::SiteRequest request;
        request.method = method;
        request.target = std::string(text);
        request.contentType = "application/x-www-form-urlencoded";
        request.body = std::string(text);
        Front::RouteSite(fixture.site, request);
        request.target = "/register";
        Front::SiteResponse page = Front::RouteSite(fixture.site, request);
        // The page may not contain this tag at all, so a posted field holding it and echoed
        // without escaping aborts.
        if (page.body.find("<script") != std::string::npos) std::abort();
    }
    return 0;
}
