/*
 * Turns the text frames of a connection into command calls and sends back what they produce. A
 * frame enters through OnFrame, waits in the session's serial queue, and is sorted by Process into
 * a sealed envelope or a plain request. An envelope is opened and checked, and its inner request
 * then takes the same path through HandleRequest to Answer and the sink. The key that opens
 * envelopes comes from the handshake that SendHandshake begins and HandleClientAnswer completes,
 * so an envelope that arrives earlier is answered with an error.
 */
#include "server/front/RpcSession.h"

#include <exception>
#include <utility>

#include "net/NetError.h"
#include "net/RequestId.h"
#include "net/RpcWire.h"
#include "net/SecureEnvelope.h"
#include "storage/JsonError.h"
#include "storage/JsonText.h"
#include "toolkit/Log.h"

namespace Lumavell::Server::Front {

namespace {

namespace RpcWire = Net::RpcWire;

// Null stands both for a missing member and for one of another type, so callers need a single
// check.
const Jsonf::String* StringMember(const Jsonf::Object& object, std::string_view key) {
    const Jsonf::Value* value = object.Find(key);
    return value ? value->TryString() : nullptr;
}

// Why a request object cannot be handled, or empty when it can.
std::string RequestFault(const Jsonf::Object& request) {
    const Jsonf::Value* command = request.Find("command");
    if (!command) return "The request lacks the member command";
    if (!command->IsString())
        return std::string("The request's command is a ") + Jsonf::KindName(command->GetKind()) + ", not a string";
    const Jsonf::Value* args = request.Find("args");
    if (!args) return "The request lacks the member args";
    if (!args->IsObject() && !args->IsNull())
        return std::string("The request's args is a ") + Jsonf::KindName(args->GetKind()) + ", not an object or null";
    // Empty promises that command is a string and that args is present, as an object or null.
    // Process and HandleEnvelope dereference both on the strength of that, so a check dropped here
    // would break them.
    return {};
}

bool LooksLikeEnvelope(const Jsonf::Object& object) {
    // An object with a command counts as a request even if it also has the envelope members. A
    // missing mac does not matter here: HandleEnvelope then answers with an error that names it.
    return !object.Find("command") && object.Find("key") && object.Find("iv") && object.Find("message");
}

// The id of a frame that starts {"id":"…" (a request) or {"key":"…" (an
// envelope), when it holds no escapes; nullopt otherwise.
std::optional<std::string_view> LeadingId(std::string_view text) {
    for (std::string_view head : {std::string_view(R"({"id":")"), std::string_view(R"({"key":")")}) {
        if (!text.starts_with(head)) continue;
        // The search stops 64 characters after the head, so the cost does not grow with the frame.
        // The closing quote must fall inside that window, which allows ids of up to 63 characters:
        // {"id":"a7","command":… gives a7.
        std::string_view rest = text.substr(head.size(), 64);
        std::size_t end = rest.find('"');
        // An escaped id would have to be decoded before it could be echoed, and a backslash may
        // also mean that the quote found is not the closing one.
        if (end == std::string_view::npos || rest.substr(0, end).find('\\') != std::string_view::npos)
            return std::nullopt;
        return rest.substr(0, end);
    }
    return std::nullopt;
}

}  // namespace

// The handler is held by reference and must outlive the session. Each session makes its own queue
// on the shared pool, which keeps its frames in order without holding up other sessions.
RpcSession::RpcSession(CommandHandler& handler, WorkerPool& pool, Caller caller, Sink sink, Options options)
    : handler_(handler),
      queue_(std::make_shared<SerialQueue>(pool)),
      caller_(std::move(caller)),
      sink_(std::move(sink)),
      options_(options) {}

void RpcSession::Start() {
    if (!options_.secureHandshake) return;
    // The job owns a reference, so the session lives until it has run. shared_from_this needs a
    // shared_ptr owner, which is why this cannot happen in the constructor.
    queue_->Post([self = shared_from_this()] { self->SendHandshake(); });
}

void RpcSession::OnFrame(std::string text) {
    // The refusal below is sent from the calling thread, not from a serial job, so it can overtake
    // answers to requests still queued. It must not touch the handshake state.
    if (queue_->Size() >= options_.maxQueued) {
        // Refused unparsed: a flood costs the network thread a glance at the
        // head of each frame, where clients write the id.
        if (auto id = LeadingId(text)) Answer(*id, CommandOutcome::Error(std::string(TOO_MANY_REQUESTS)));
        return;
    }
    queue_->Post([self = shared_from_this(), text = std::move(text)] { self->Process(text); });
}

void RpcSession::Process(std::string_view text) {
    Jsonf::Document document;
    try {
        document = json_.Parse(text);
    } catch (const Jsonf::JsonError& e) {
        Systemf::Log::Warning("Unreadable frame from " + caller_.address + ": " + e.what());
        // An answer has to name an id, and text that does not parse offers none, so the frame is
        // only logged.
        return;
    }
    const Jsonf::Object* object = document.Root().TryObject();
    if (!object) {
        Systemf::Log::Warning("Frame from " + caller_.address + " is no JSON object");
        return;
    }
    if (LooksLikeEnvelope(*object)) {
        HandleEnvelope(*object);
        return;
    }
    const Jsonf::String* id = StringMember(*object, "id");
    if (!id) {
        Systemf::Log::Warning("Request without a string id from " + caller_.address);
        return;
    }
    if (std::string fault = RequestFault(*object); !fault.empty()) {
        Answer(*id, CommandOutcome::Error(std::move(fault)));
        return;
    }
    // RequestFault came back empty, so neither Find can return null here.
    HandleRequest(std::string(*id), std::string(object->Find("command")->AsString()), *object->Find("args"));
}

void RpcSession::HandleRequest(const std::string& id, const std::string& command, const Jsonf::Value& args) {
    // The client's reply to our own request travels as a command too. It gets no answer, or the
    // two sides would go on answering each other.
    if (command == RpcWire::CL_HANDLE_RPC_RESPONSE) {
        HandleClientAnswer(args);
        return;
    }
    CommandOutcome outcome;
    try {
        outcome = handler_.Handle(caller_, command, args);
    } catch (const std::exception& e) {
        // Whatever the handler throws becomes an error outcome, so the client is not left waiting
        // and the exception does not reach the worker.
        outcome = CommandOutcome::Error(e.what());
    } catch (...) {
        outcome = CommandOutcome::Error("The command " + command + " failed");
    }
    Answer(id, outcome);
}

void RpcSession::HandleEnvelope(const Jsonf::Object& envelope) {
    const Jsonf::String* key = StringMember(envelope, "key");
    if (!key) {
        Systemf::Log::Warning("Envelope without a string key from " + caller_.address);
        return;
    }
    // The envelope's key member is the request id, not key material, so errors can be answered
    // under it before anything is opened.
    if (!channelKey_) {
        Answer(*key, CommandOutcome::Error(std::string(NO_CHANNEL_KEY)));
        return;
    }
    Net::SecureEnvelope sealed;
    sealed.key = *key;
    const Jsonf::String* iv = StringMember(envelope, "iv");
    const Jsonf::String* message = StringMember(envelope, "message");
    const Jsonf::Value* mac = envelope.Find("mac");
    if (!iv || !message || !mac || !mac->IsString()) {
        Answer(*key, CommandOutcome::Error("The envelope's iv, message and mac must be strings"));
        return;
    }
    sealed.iv = *iv;
    sealed.message = *message;
    sealed.mac = mac->AsString();
    std::string inner;
    try {
        inner = Net::SecureChannel::Open(*channelKey_, sealed);
    } catch (const Net::NetError& e) {
        Answer(*key, CommandOutcome::Error(std::string("The envelope cannot be opened: ") + e.what()));
        return;
    }
    Jsonf::Document document;
    try {
        document = json_.Parse(inner);
    } catch (const Jsonf::JsonError& e) {
        Answer(*key, CommandOutcome::Error(std::string("The envelope holds no JSON request: ") + e.what()));
        return;
    }
    const Jsonf::Object* request = document.Root().TryObject();
    // The order of the tests matters: each relies on the ones before it for its dereferences. The
    // outer key must equal the inner id, so key "a1" around a request with id "a2" is refused, and
    // the answer goes to the id the client sent in both places.
    std::string fault = !request                                  ? "The envelope holds no JSON object"
                        : StringMember(*request, "id") == nullptr ? "The envelope's request lacks a string id"
                        : *StringMember(*request, "id") != *key   ? "The envelope's key is not its request's id"
                                                                  : RequestFault(*request);
    if (!fault.empty()) {
        Answer(*key, CommandOutcome::Error(std::move(fault)));
        return;
    }
    HandleRequest(std::string(*key), std::string(request->Find("command")->AsString()), *request->Find("args"));
}

void RpcSession::SendHandshake() {
    Net::EcdhKeyPair pair = Net::EcdhKeyPair::Generate();
    std::vector<std::uint8_t> publicKey = pair.PublicKey();
    std::string id = Net::RequestId::Generate();
    std::string text = "{\"id\":";
    text += json_.Stringify(id);
    text += ",\"command\":";
    text += json_.Stringify(RpcWire::SV_SECURE_HANDSHAKE);
    text += ",\"args\":{\"key\":\"";
    // Base64 has no characters that JSON must escape, so it goes between the quotes as it is.
    Jsonf::WriteBase64(text, publicKey.data(), publicKey.size());
    text += "\"}}";
    // The pair is stored before the frame leaves, so an answer finds it. The id is moved here and
    // must already be in the text.
    pendingHandshakes_.insert_or_assign(std::move(id), std::move(pair));
    sink_(std::move(text));
}

// The client's answer to one of our own requests: so far only the key
// agreement asks anything.
void RpcSession::HandleClientAnswer(const Jsonf::Value& args) {
    const Jsonf::Object* object = args.TryObject();
    const Jsonf::String* id = object ? StringMember(*object, "id") : nullptr;
    if (!id) {
        Systemf::Log::Warning("Answer without a string id from " + caller_.address);
        return;
    }
    auto pending = pendingHandshakes_.find(std::string_view(*id));
    if (pending == pendingHandshakes_.end()) {
        Systemf::Log::Warning("Answer from " + caller_.address + " to no request of ours");
        return;
    }
    Net::EcdhKeyPair pair = std::move(pending->second);
    // The entry goes before the answer is examined, so a handshake can be answered once, whether
    // that succeeds or fails. A second answer with the same id ends in the warning above.
    pendingHandshakes_.erase(pending);
    if (const Jsonf::String* error = StringMember(*object, RpcWire::KEY_ERROR)) {
        Systemf::Log::Warning("The client at " + caller_.address +
                              " refused the key agreement: " + std::string(*error));
        return;
    }
    const Jsonf::Value* data = object->Find(RpcWire::KEY_DATA);
    const Jsonf::Object* dataObject = data ? data->TryObject() : nullptr;
    const Jsonf::String* key = dataObject ? StringMember(*dataObject, "key") : nullptr;
    if (!key) {
        Systemf::Log::Warning("Key agreement answer from " + caller_.address + " without a string data.key");
        return;
    }
    try {
        std::vector<std::uint8_t> peer = Jsonf::DecodeBase64(*key);
        // Assigned only after decoding and derivation have succeeded; a throw leaves the channel
        // key as it was.
        channelKey_ = Net::SecureChannel::DeriveKey(pair.SharedSecret(peer));
    } catch (const std::exception& e) {
        Systemf::Log::Warning("Key agreement with " + caller_.address + " failed: " + e.what());
    }
}

void RpcSession::Answer(std::string_view requestId, const CommandOutcome& outcome) {
    std::string text = "{\"id\":";
    // The frame gets a fresh id of its own; the id of the request being answered goes inside args.
    text += json_.Stringify(Net::RequestId::Generate());
    text += ",\"command\":";
    text += json_.Stringify(RpcWire::SV_HANDLE_RPC_RESPONSE);
    text += ",\"args\":{\"id\":";
    text += json_.Stringify(requestId);
    if (outcome.error) {
        text += ",\"error\":";
        text += json_.Stringify(*outcome.error);
    }
    // A success carries data, with null for an empty dataJson. An error leaves data out when
    // dataJson is "null". The text is inserted without escaping, so the handler must supply
    // finished JSON.
    if (!outcome.error || outcome.dataJson != "null") {
        text += ",\"data\":";
        text += outcome.dataJson.empty() ? std::string_view("null") : std::string_view(outcome.dataJson);
    }
    text += "}}";
    sink_(std::move(text));
}

}  // namespace Lumavell::Server::Front
