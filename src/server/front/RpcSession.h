#pragma once
// One WebSocket connection's calls, without the socket: frame texts in,
// frame texts out. Each frame is handled on the worker pool, one at a time
// and in order (SerialQueue), so the caller's state needs no lock and the
// answers leave in the order of the requests. The session also runs the
// service's side of the key agreement: it asks the client for its key, keeps
// the channel key, and opens the encrypted envelopes sent under it.
//
// Whatever a frame holds, the session answers it or ignores it; it never
// ends the connection (the socket side refuses frames that are too large).

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/EcdhKeyPair.h"
#include "net/SecureChannel.h"
#include "server/CommandHandler.h"
#include "server/front/WorkerPool.h"
#include "storage/JsonContext.h"

namespace Lumavell::Server::Front {

class RpcSession : public std::enable_shared_from_this<RpcSession> {
public:
    // Receives every outgoing frame, in order, from the session's jobs.
    using Sink = std::function<void(std::string text)>;

    struct Options {
        // Ask for the key agreement as soon as the connection is up.
        bool secureHandshake = true;
        // Requests waiting to be handled; beyond that a request is answered
        // "Too many requests" at once instead of queued.
        std::size_t maxQueued = 64;
    };

    RpcSession(CommandHandler& handler, WorkerPool& pool, Caller caller, Sink sink, Options options);
    RpcSession(const RpcSession&) = delete;
    RpcSession& operator=(const RpcSession&) = delete;

    // Queues the handshake request when the options ask for one.
    void Start();
    // Queues one text frame for handling.
    void OnFrame(std::string text);

    // What a queued frame does, run inline (the fuzzer and tests without a
    // pool use these; a live connection only goes through OnFrame).
    void Process(std::string_view text);
    void SendHandshake();

    bool HasChannelKey() const { return channelKey_.has_value(); }
    const Caller& CurrentCaller() const { return caller_; }

    static constexpr std::string_view TOO_MANY_REQUESTS = "Too many requests";
    static constexpr std::string_view NO_CHANNEL_KEY = "No secure channel: the key agreement has not completed";

private:
    void HandleRequest(const std::string& id, const std::string& command, const Jsonf::Value& args);
    void HandleClientAnswer(const Jsonf::Value& args);
    void HandleEnvelope(const Jsonf::Object& envelope);
    void Answer(std::string_view requestId, const CommandOutcome& outcome);

    CommandHandler& handler_;
    std::shared_ptr<SerialQueue> queue_;
    Caller caller_;
    Sink sink_;
    Options options_;
    const Jsonf::JsonContext json_{};

    // Touched only by the session's serial jobs.
    std::map<std::string, Net::EcdhKeyPair, std::less<>> pendingHandshakes_;
    std::optional<Net::SecureChannel::Key> channelKey_;
};

}  // namespace Lumavell::Server::Front
