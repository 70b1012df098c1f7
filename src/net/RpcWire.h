#pragma once
// The RPC connection's messages, byte for byte, with no socket: what the
// client writes (requests, answers to the service's requests) and what it
// reads (the service's messages and the two commands it understands). Every
// message is one compact JSON object in one text frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/JsonContext.h"
#include "storage/JsonMembers.h"
#include "storage/JsonValue.h"

namespace Lumavell::Net {

namespace RpcWire {

inline constexpr std::string_view KEY_DATA = "data";
inline constexpr std::string_view KEY_ERROR = "error";
inline constexpr std::string_view SV_HANDLE_RPC_RESPONSE = "SvAppHandleRpcResponse";
inline constexpr std::string_view SV_SECURE_HANDSHAKE = "SvAppSecureHandshake";
inline constexpr std::string_view CL_HANDLE_RPC_RESPONSE = "ClAppHandleRpcResponse";

// {"id":…,"command":…,"args":…}; args is any value the JSON library writes
// (a built object, or a record through its member table). Throws what the
// serializer throws.
template <class Args>
std::string StringifyRequest(const Jsonf::JsonContext& json, std::string_view id, std::string_view command,
                             const Args& args) {
    std::string text = "{\"id\":";
    text += json.Stringify(id);
    text += ",\"command\":";
    text += json.Stringify(command);
    text += ",\"args\":";
    text += json.Stringify(args);
    text += '}';
    return text;
}

// The answer to a service request: a request of its own (with a fresh id)
// whose command is "ClAppHandleRpcResponse" and whose args are the service's
// id and then `data` or `error`.
// `{"id":id,"command":"ClAppHandleRpcResponse","args":{"id":serverId,` — the
// part both answers share.
std::string AnswerPrefix(const Jsonf::JsonContext& json, std::string_view id, std::string_view serverId);
template <class Data>
std::string StringifyReturnSuccess(const Jsonf::JsonContext& json, std::string_view id, std::string_view serverId,
                                   const Data& data) {
    std::string text = AnswerPrefix(json, id, serverId);
    text += "\"data\":";
    text += json.Stringify(data);
    text += "}}";
    return text;
}
std::string StringifyReturnError(const Jsonf::JsonContext& json, std::string_view id, std::string_view serverId,
                                 std::string_view message);

// A message from the service: all three members present, id and command
// strings, args an object or null.
struct ServerMessage {
    std::string id;
    std::string command;
    Jsonf::Value args;  // object or null
};
// Throws Jsonf::JsonError for text that does not parse and NetError for a
// missing member or one of the wrong kind.
ServerMessage ParseServerMessage(const Jsonf::JsonContext& json, std::string_view text);

// The args of "SvAppHandleRpcResponse": the id answered, the optional error
// text and the optional data (null when absent). Throws NetError when `id`
// is missing or no string, or `error` is present and neither null nor a string.
struct RpcResponse {
    std::string id;
    std::optional<std::string> error;
    Jsonf::Value data;
};
RpcResponse ReadRpcResponse(const Jsonf::Value& args);

// The service's public key from the args of "SvAppSecureHandshake" (Base64
// of a SEC 1 point). Throws NetError when it is missing, no string or no Base64.
std::vector<std::uint8_t> ReadHandshakeKey(const Jsonf::Value& args);

// What the client answers to a handshake: its public key, which the
// serializer writes as Base64.
struct HandshakeAnswer {
    std::vector<std::uint8_t> key;
    JSONF_MEMBERS(HandshakeAnswer, key)
};

// A client request as the service reads it (tests and the service side):
// id, command and args, all present, id and command strings.
struct ClientRequest {
    std::string id;
    std::string command;
    Jsonf::Value args;
};
ClientRequest ParseClientRequest(const Jsonf::JsonContext& json, std::string_view text);

}  // namespace RpcWire

}  // namespace Lumavell::Net
