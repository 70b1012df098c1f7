/*
 * Keeps one logical connection to the service alive over a series of sockets, and matches replies
 * to calls. Start makes the first attempt; OnOpen makes it usable and identifies the user;
 * OnClose, OnError or an unanswered ping end in Lost, which fails the waiting calls and has
 * Reconnect start the next attempt. Each attempt gets a new generation number, and notifications
 * carrying another number are ignored. The connection state changes under stateMutex_, while
 * events, callbacks and transport calls run after it is released, because they may call back in
 * here. Generation 0 stands for no connection.
 */
#include "net/NetManager.h"

#include <cmath>

#include "net/EcdhKeyPair.h"
#include "net/NetError.h"
#include "net/RequestId.h"
#include "net/ServiceCommands.h"
#include "toolkit/Log.h"

namespace Lumavell::Net {

using Systemf::Log;

// The timeout is read from options_ because the parameter has been moved from by then. This needs
// options_ to be declared ahead of pending_ in the class.
NetManager::NetManager(IRpcTransport& transport, Options options)
    : transport_(transport), options_(std::move(options)), pending_(options_.callTimeout) {
    lastAttemptEnd_ = options_.now();
}

NetManager::~NetManager() { Dispose(); }

std::string NetManager::GenerateId() { return RequestId::Generate(); }

// Only the first call has an effect, since generation_ never returns to 0. The number is stored
// before the transport is called, so that even an immediate OnOpen matches it.
void NetManager::Start() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(stateMutex_);
        if (isDisposed_ || generation_ != 0) return;
        connecting_ = true;
        generation = ++generation_;
    }
    SetStatus(NetStatus::CONNECTING);
    Log::Info("Connecting...");
    transport_.Connect(generation, std::chrono::milliseconds(0));
}

void NetManager::Dispose() {
    // Set before the calls fail: a callback that sends again or reports a loss then reaches a
    // Reconnect that does nothing.
    isDisposed_ = true;
    pending_.FailAll(PendingCalls::everyGeneration, CONNECTION_CLOSED);
}

std::int32_t NetManager::CurrentRetryDelay() const {
    std::lock_guard lock(stateMutex_);
    return retryDelay_.Current();
}

// The generation is read once and used for both registering and sending, so a reconnect in between
// cannot put this request on a newer socket. Without an open connection the callback gets
// NOT_AVAILABLE at once; the request is not queued for later.
void NetManager::Send(std::string_view command, const RpcCallback& callback, const Writer& write, bool secure) {
    std::uint64_t generation = openGeneration_.load();
    if (generation == 0) {
        Reconnect();
        InvokeRpcCallback(callback, NOT_AVAILABLE, nullptr);
        return;
    }
    std::string id = GenerateId();
    Log::Info("Rpc " + std::string(command) + " " + id);
    std::string text;
    try {
        text = write(id);
        if (secure) {
            // This holds its own reference to the key, so a handshake that replaces the key
            // meanwhile does not disturb the sealing.
            std::shared_ptr<const SecureChannel::Key> key = SecureKey();
            if (!key) throw NetError("No secure channel: the service has not asked for a key agreement yet");
            // The sealed envelope carries the same id as the request inside it, and that is the id
            // registered below.
            text = json.Stringify(SecureChannel::Seal(*key, id, text));
        }
    } catch (const std::exception& e) {
        // A request that cannot be written is this call's fault, not the
        // connection's: it fails alone and nothing reconnects.
        Log::Error("Rpc " + std::string(command) + " " + id + " cannot be sent: " + e.what());
        InvokeRpcCallback(callback, std::string(e.what()), nullptr);
        return;
    }
    // Registered before it is sent, so that a very fast reply already finds its callback.
    if (!pending_.Register(generation, id, callback, options_.now())) return;
    transport_.Send(generation, std::move(text));
}

// Answers are not registered in pending_, because no reply to them is awaited.
void NetManager::SendAnswer(const Writer& write) {
    std::uint64_t generation = openGeneration_.load();
    if (generation == 0) return;  // the service's request died with its connection
    std::string text;
    try {
        text = write(GenerateId());
    } catch (const std::exception& e) {
        Log::Error(std::string("An answer to the service cannot be written: ") + e.what());
        return;
    }
    transport_.Send(generation, std::move(text));
}

void NetManager::ReturnError(std::string_view serverId, std::string_view message) {
    SendAnswer([&](const std::string& id) { return RpcWire::StringifyReturnError(json, id, serverId, message); });
}

// The callback keeps the generation of the connection it was sent on, so a late failure cannot
// bring down a newer one.
void NetManager::Ping() {
    std::uint64_t generation = openGeneration_.load();
    if (generation == 0 || isDisposed_) return;
    Clock::time_point sent = options_.now();
    Rpc(ServiceCommands::PING, ServiceCommands::PingArgs(0),
        [this, generation, sent](std::optional<std::string> error, Jsonf::Value data) {
            if (error) {
                Log::Info("ping failed: " + *error);
                // The call's own timeout: the connection is dead even if the
                // socket has not noticed. (A loss already handled is dropped.)
                if (*error == CONNECTION_CLOSED) Lost(generation, "error ping unanswered", "ping unanswered");
                return;
            }
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(options_.now() - sent).count();
            const double* echoed = data.TryNumber();
            // The number echoed by the service is taken off the measured time: 120 ms elapsed with
            // an echo of 20 gives 100. An echo that is missing or not finite counts as 0.
            auto rtt = static_cast<std::int32_t>(elapsed - (echoed && std::isfinite(*echoed) ? *echoed : 0.0));
            rtt_ = rtt;
            SetStatus(NetStatus::ONLINE);
            Log::Info("pong " + std::to_string(rtt));
        });
}

void NetManager::ExpireCalls() {
    // Uses the same clock that stamped the calls in Send; the two must agree for the timeout to
    // mean anything.
    for (const std::string& id : pending_.ExpireDue(options_.now())) Log::Warning("Rpc " + id + " timed out");
}

void NetManager::OnOpen(std::uint64_t generation) {
    {
        std::lock_guard lock(stateMutex_);
        // A socket that opens after Dispose is not used: nothing would fail
        // the calls made on it.
        if (generation != generation_ || opened_ || lost_ || isDisposed_) return;
        opened_ = true;
        outageTold_ = false;
        // Open for calls before anyone can see the connection as available.
        pending_.Open(generation);
        // From here Send accepts calls, which is why this comes before the ONLINE event and
        // Identify.
        openGeneration_ = generation;
        connecting_ = false;
        lastAttemptEnd_ = options_.now();
        retryDelay_.Reset();
    }
    Log::Info("connected");
    SetStatus(NetStatus::ONLINE);
    Identify();
}

void NetManager::OnClose(std::uint64_t generation, int code, std::string_view reason) {
    Lost(generation, "closed " + std::to_string(code) + " " + std::string(reason), "socket closed");
}

void NetManager::OnError(std::uint64_t generation, std::string_view message) {
    Lost(generation, "error " + std::string(message), std::string(message));
}

// Also handles an attempt that never opened, as opened_ is not consulted.
void NetManager::Lost(std::uint64_t generation, const std::string& log, const std::string& event) {
    Systemf::LogLevel level = Systemf::LogLevel::Info;
    {
        std::lock_guard lock(stateMutex_);
        // An error and a close of one failure, or notifications of an older
        // socket, end here: one loss reconnects once.
        if (generation != generation_ || lost_) return;
        lost_ = true;
        // Cleared before the waiting calls fail, so a callback that retries at once gets
        // NOT_AVAILABLE instead of being sent on the dead socket.
        openGeneration_ = 0;
        connecting_ = false;
        lastAttemptEnd_ = options_.now();
        // While the service stays unreachable the log says so once; each
        // further failed attempt is only information.
        if (!outageTold_) level = Systemf::LogLevel::Warning;
        outageTold_ = true;
    }
    Log::Write(level, log);
    onNetErrorEvent.Invoke(event);
    pending_.FailAll(generation, CONNECTION_CLOSED);
    SetStatus(NetStatus::OFFLINE);
    Reconnect();
}

void NetManager::Reconnect() {
    if (isDisposed_) return;
    std::uint64_t generation = 0;
    std::chrono::milliseconds wait{};
    std::int32_t next = 0;
    {
        std::lock_guard lock(stateMutex_);
        // Nothing to do while an attempt is running, when a connection is open, or before Start.
        // Check and claim happen under one lock, so Lost and several failing Sends together start
        // a single attempt.
        if (connecting_ || openGeneration_ != 0 || generation_ == 0) return;
        connecting_ = true;
        // The time already passed since the last attempt ended goes into the choice of the delay.
        wait = retryDelay_.Next(
            std::chrono::duration_cast<std::chrono::milliseconds>(options_.now() - lastAttemptEnd_));
        next = retryDelay_.Current();
        // The new number, together with the two cleared flags, makes the callbacks accept this
        // attempt and drop whatever the previous socket still reports.
        generation = ++generation_;
        opened_ = false;
        lost_ = false;
    }
    Log::Info("next retry delay " + std::to_string(next));
    SetStatus(NetStatus::CONNECTING);
    transport_.Connect(generation, wait);
}

// The event is raised even if the status is unchanged, so each answered ping raises ONLINE again.
void NetManager::SetStatus(NetStatus status) {
    netStatus_ = status;
    onNetStatusChangedEvent.Invoke(status);
}

// A user name takes precedence over a device id, and with neither the event is raised at once with
// false. A connection lost before the answer raises nothing here; the next OnOpen identifies
// again.
void NetManager::Identify() {
    const Identity identity = options_.identity ? options_.identity() : Identity{};
    // A call lost with its connection identified nobody.
    auto lost = [](const std::optional<std::string>& error) {
        return error && (*error == NOT_AVAILABLE || *error == CONNECTION_CLOSED);
    };
    if (!identity.userName.empty()) {
        Rpc(ServiceCommands::USER_LOGIN, ServiceCommands::UserLoginArgs(identity.userName, identity.password),
            [this, lost, identity](std::optional<std::string> error, Jsonf::Value data) {
                if (lost(error)) return;
                // Has to be worked out before error is moved into the answer.
                const bool loggedIn = !error;
                IdentifyLogin answer{identity.userName, identity.password, std::move(error), std::move(data)};
                {
                    // Stored before the events are raised, so a listener that calls
                    // LastIdentifyLogin already sees this answer.
                    std::lock_guard lock(identifyLoginMutex_);
                    lastIdentifyLogin_ = answer;
                }
                onIdentifyLoginEvent.Invoke(answer);
                onIdentifiedEvent.Invoke(loggedIn);
            });
    } else if (!identity.deviceId.empty()) {
        Rpc(ServiceCommands::HANDSHAKE, ServiceCommands::HandshakeArgs(identity.deviceId),
            [this, lost](std::optional<std::string> error, Jsonf::Value) {
                // Any answer to the handshake, even an error, ends identification without a login.
                if (!lost(error)) onIdentifiedEvent.Invoke(false);
            });
    } else {
        onIdentifiedEvent.Invoke(false);
    }
}

std::optional<NetManager::IdentifyLogin> NetManager::LastIdentifyLogin() const {
    std::lock_guard lock(identifyLoginMutex_);
    return lastIdentifyLogin_;
}

void NetManager::OnMessage(std::uint64_t generation, std::string_view text) {
    {
        std::lock_guard lock(stateMutex_);
        if (generation != generation_ || lost_ || !opened_) return;
    }
    // A message that cannot be read is reported through HandleError and leaves the connection as
    // it is. Commands other than these two are ignored.
    try {
        RpcWire::ServerMessage message = RpcWire::ParseServerMessage(json, text);
        if (message.command == RpcWire::SV_HANDLE_RPC_RESPONSE) {
            HandleRpcResponse(message.args);
        } else if (message.command == RpcWire::SV_SECURE_HANDSHAKE) {
            HandleSecureHandshake(message.id, message.args);
        }
    } catch (const std::exception& e) {
        HandleError(e.what());
    }
}

void NetManager::HandleError(const std::string& message) {
    Log::Warning("error " + message);
    onNetErrorEvent.Invoke(message);
}

void NetManager::HandleRpcResponse(const Jsonf::Value& args) {
    RpcWire::RpcResponse response = RpcWire::ReadRpcResponse(args);
    Log::Info("HandleRpcResponse " + response.id);
    std::optional<RpcCallback> callback = pending_.Take(response.id);
    if (!callback) {
        Log::Info("rpcResponse to nothing");
        return;
    }
    // The event comes before the callback, because the error is moved away on the next line.
    if (response.error && onNetErrorEvent.HasSubscribers()) onNetErrorEvent.Invoke(*response.error);
    InvokeRpcCallback(*callback, std::move(response.error), std::move(response.data));
}

void NetManager::HandleSecureHandshake(const std::string& serverId, const Jsonf::Value& args) {
    // Every step may throw; the key changes only once all have succeeded.
    std::vector<std::uint8_t> serverKey = RpcWire::ReadHandshakeKey(args);
    // The pair lives only for this call; what remains is the derived key, which replaces that of
    // any earlier handshake.
    EcdhKeyPair pair = EcdhKeyPair::Generate();
    auto key = std::make_shared<const SecureChannel::Key>(SecureChannel::DeriveKey(pair.SharedSecret(serverKey)));
    {
        // Only the pointer is swapped under the lock. The new key is in place before the answer
        // goes out, so secure calls made after the answer use it.
        std::lock_guard lock(keyMutex_);
        derivedKeyBytes_ = std::move(key);
    }
    ReturnSuccess(serverId, RpcWire::HandshakeAnswer{pair.PublicKey()});
}

std::shared_ptr<const SecureChannel::Key> NetManager::SecureKey() const {
    std::lock_guard lock(keyMutex_);
    return derivedKeyBytes_;
}

}  // namespace Lumavell::Net
