/*
 * Builds the answers the client sends and checks the messages it reads. Both parsers share
 * ParseEnvelope, which verifies the outer object and leaves the contents of args to the reader for
 * that command, ReadRpcResponse or ReadHandshakeKey. The small helpers throw a NetError naming the
 * message and the member at fault, so a reader that returns has found its required members in the
 * right kind. Nothing here keeps state between calls.
 */
#include "net/RpcWire.h"

#include "net/NetError.h"
#include "storage/JsonError.h"
#include "storage/JsonText.h"

namespace Lumavell::Net::RpcWire {

namespace {

const Jsonf::Object& RootObject(const Jsonf::Value& root, const char* what) {
    const Jsonf::Object* object = root.TryObject();
    if (!object)
        throw NetError(std::string(what) + " is a JSON " + Jsonf::KindName(root.GetKind()) + ", not an object");
    return *object;
}

// The reference points into the object passed in, so it is valid only as long as that object is.
const Jsonf::Value& Required(const Jsonf::Object& object, std::string_view key, const char* what) {
    const Jsonf::Value* value = object.Find(key);
    if (!value) throw NetError(std::string(what) + " lacks the member " + std::string(key));
    return *value;
}

std::string RequiredString(const Jsonf::Object& object, std::string_view key, const char* what) {
    const Jsonf::Value& value = Required(object, key, what);
    if (!value.IsString()) {
        throw NetError(std::string(what) + "'s " + std::string(key) + " is a " + Jsonf::KindName(value.GetKind()) +
                       ", not a string");
    }
    // Copies the characters, so the result does not depend on the parsed document's lifetime.
    return std::string(value.AsString());
}

template <class Message>
Message ParseEnvelope(const Jsonf::JsonContext& json, std::string_view text, const char* what) {
    Jsonf::Document document = json.Parse(text);
    const Jsonf::Object& object = RootObject(document.Root(), what);
    Message message;
    message.id = RequiredString(object, "id", what);
    message.command = RequiredString(object, "command", what);
    const Jsonf::Value& args = Required(object, "args", what);
    // Null is let through for commands without arguments, but a missing args has already thrown in
    // Required.
    if (!args.IsObject() && !args.IsNull()) {
        throw NetError(std::string(what) + "'s args is a " + Jsonf::KindName(args.GetKind()) +
                       ", not an object or null");
    }
    message.args = args;  // a copy on the heap, outliving the document
    return message;
}

}  // namespace

// Leaves both the args object and the outer object open after a trailing comma. The caller must
// append one member and then "}}", or the text is not valid JSON.
std::string AnswerPrefix(const Jsonf::JsonContext& json, std::string_view id, std::string_view serverId) {
    std::string text = "{\"id\":";
    text += json.Stringify(id);
    text += ",\"command\":";
    text += json.Stringify(CL_HANDLE_RPC_RESPONSE);
    text += ",\"args\":{\"id\":";
    text += json.Stringify(serverId);
    text += ',';
    return text;
}

std::string StringifyReturnError(const Jsonf::JsonContext& json, std::string_view id, std::string_view serverId,
                                 std::string_view message) {
    std::string text = AnswerPrefix(json, id, serverId);
    text += "\"error\":";
    // Stringify quotes and escapes the message, so quotes or line breaks in it cannot break the
    // surrounding JSON.
    text += json.Stringify(message);
    text += "}}";
    return text;
}

ServerMessage ParseServerMessage(const Jsonf::JsonContext& json, std::string_view text) {
    return ParseEnvelope<ServerMessage>(json, text, "The service's message");
}

ClientRequest ParseClientRequest(const Jsonf::JsonContext& json, std::string_view text) {
    return ParseEnvelope<ClientRequest>(json, text, "The client's request");
}

RpcResponse ReadRpcResponse(const Jsonf::Value& args) {
    constexpr const char* what = "The RPC response";
    const Jsonf::Object& object = RootObject(args, what);
    RpcResponse response;
    response.id = RequiredString(object, "id", what);
    // A null error counts as no error: {"id":"a","error":null} leaves response.error empty, the
    // same as leaving the member out.
    if (const Jsonf::Value* error = object.Find(KEY_ERROR); error && !error->IsNull()) {
        if (!error->IsString()) {
            throw NetError(std::string(what) + "'s error is a " + Jsonf::KindName(error->GetKind()) + ", not a string");
        }
        response.error = std::string(error->AsString());
    }
    // Data is copied even when an error is present, so a reader must look at error first to tell
    // failure from success.
    if (const Jsonf::Value* data = object.Find(KEY_DATA)) response.data = *data;
    return response;
}

std::vector<std::uint8_t> ReadHandshakeKey(const Jsonf::Value& args) {
    constexpr const char* what = "The secure handshake";
    std::string key = RequiredString(RootObject(args, what), "key", what);
    try {
        // Only the Base64 form is checked here; whether the bytes make a usable key is left to the
        // code that takes them.
        return Jsonf::DecodeBase64(key);
    } catch (const Jsonf::JsonError& e) {
        // Rethrown as NetError, so a bad key reaches the caller as the same type as a missing one.
        throw NetError(std::string("The secure handshake's key is not Base64: ") + e.what());
    }
}

}  // namespace Lumavell::Net::RpcWire
