#pragma once
// The seam between the network front, which reads and writes frames, and the
// commands behind each call. The front parses a client request
// ({"id","command","args"}), hands command and args to a handler with the
// caller's connection state, and writes the outcome back as
// "SvAppHandleRpcResponse" with `data` or `error`. A handler may block (it
// talks to the database): the front never calls it on its network thread.

#include <optional>
#include <string>
#include <string_view>

#include "storage/JsonValue.h"

namespace Lumavell::Server {

// What one connection knows of its peer. Kept by the front for the life of
// the connection; commands read it and set the user on a good login.
struct Caller {
    std::string address;   // the peer's IP address, for per-address limits
    std::string userName;  // empty until a login succeeds
    std::string deviceId;  // from "ClAppHandshake"
};

// One command's outcome: compact JSON text of the result, or an error text
// for the caller (which the client shows or logs as it is).
struct CommandOutcome {
    std::optional<std::string> error;
    std::string dataJson = "null";

    static CommandOutcome Ok(std::string json) { return {std::nullopt, std::move(json)}; }
    static CommandOutcome Error(std::string message) { return {std::move(message), "null"}; }
};

class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    // Called from worker threads, several at once for different callers.
    // `args` is the request's object (or null). Throwing is allowed: the front
    // turns an exception into an error outcome for that call only.
    virtual CommandOutcome Handle(Caller& caller, std::string_view command, const Jsonf::Value& args) = 0;
};

}  // namespace Lumavell::Server
