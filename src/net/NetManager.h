#pragma once
// The one connection to the on-line service and the remote procedure calls
// over it, independent of the socket that carries them (IRpcTransport): the
// connection's state and status, the pending calls, reconnect delays, the
// ping's latency and the secure handshake.
//
// Threads: Rpc and SecureRpc may be called from any thread; the transport's
// notifications arrive on its own. Callbacks and event listeners run on
// those threads, never the main thread: they hand their results to it
// through the scheduler's main-thread queue.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/IRpcTransport.h"
#include "net/KeyCoords.h"
#include "net/NetEvent.h"
#include "net/NetStatus.h"
#include "net/PendingCalls.h"
#include "net/RetryDelay.h"
#include "net/RpcCallback.h"
#include "net/RpcWire.h"
#include "net/SecureChannel.h"
#include "net/Trial.h"
#include "storage/JsonContext.h"

namespace Lumavell::Net {

class NetManager {
public:
    using Clock = std::chrono::steady_clock;
    using KeyCoords = Net::KeyCoords;
    using Trial = Net::Trial;

    static constexpr std::int32_t RETRY_DELAY = RetryDelay::RETRY_DELAY;
    static constexpr std::int32_t RETRY_DELAY_MAX = RetryDelay::RETRY_DELAY_MAX;
    static constexpr std::string_view KEY_DATA = RpcWire::KEY_DATA;
    static constexpr std::string_view KEY_ERROR = RpcWire::KEY_ERROR;

    // Who the connection says it is after every connect: the user when a
    // name is known, otherwise the device.
    struct Identity {
        std::string userName;
        std::string password;
        std::string deviceId;
    };

    // The answer to the log-in a connection identified itself with. The
    // user page takes the logged-in user from it rather than logging in a
    // second time: every log-in costs the service a password check and a
    // wrong password counts against its limit of failures per address.
    struct IdentifyLogin {
        std::string userName;
        std::string password;
        std::optional<std::string> error;  // empty: logged in, `user` holds the service's answer
        Jsonf::Value user;
    };

    struct Options {
        Clock::duration callTimeout = PendingCalls::defaultTimeout;
        std::function<Clock::time_point()> now = [] { return Clock::now(); };
        // Read at every connect, so a login made meanwhile is used next time.
        std::function<Identity()> identity;
    };

    NetManager(IRpcTransport& transport, Options options);
    explicit NetManager(IRpcTransport& transport) : NetManager(transport, Options{}) {}
    // Fails what still waits, so no callback is left uncalled.
    ~NetManager();
    NetManager(const NetManager&) = delete;
    NetManager& operator=(const NetManager&) = delete;

    // The first connection attempt; logs "Connecting...".
    void Start();
    // Final: no more reconnects; pending calls fail with "Connection closed".
    void Dispose();

    // Sends a request; the callback (may be empty) is called exactly once.
    // Not connected: a reconnect is requested and the callback gets
    // "Not available" at once, on this thread. A request that cannot be
    // written fails only itself.
    template <class Args>
    void Rpc(std::string_view command, const Args& args, RpcCallback callback = {}) {
        Send(
            command, callback,
            [&](const std::string& id) { return RpcWire::StringifyRequest(json, id, command, args); }, false);
    }
    // The same inside the encrypted envelope. Before any handshake the call
    // fails (only this call) with an error saying so.
    template <class Args>
    void SecureRpc(std::string_view command, const Args& args, RpcCallback callback = {}) {
        Send(
            command, callback,
            [&](const std::string& id) { return RpcWire::StringifyRequest(json, id, command, args); }, true);
    }
    // Answers a request of the service.
    template <class Data>
    void ReturnSuccess(std::string_view serverId, const Data& data) {
        SendAnswer([&](const std::string& id) { return RpcWire::StringifyReturnSuccess(json, id, serverId, data); });
    }
    void ReturnError(std::string_view serverId, std::string_view message);

    static std::string GenerateId();

    // Sends "ClAppPing"; its answer sets rtt and the status ONLINE. A ping
    // that is not answered in time counts as a lost connection.
    void Ping();
    // Fails the calls whose time is up (the transport's timer calls this).
    void ExpireCalls();

    // Transport notifications; those of a generation other than the current
    // attempt's are dropped, as is a second loss of the same connection.
    void OnOpen(std::uint64_t generation);
    void OnClose(std::uint64_t generation, int code, std::string_view reason);
    void OnError(std::uint64_t generation, std::string_view message);
    void OnMessage(std::uint64_t generation, std::string_view text);

    bool Available() const { return openGeneration_.load() != 0; }
    bool Connecting() const { return connecting_.load(); }
    bool IsDisposed() const { return isDisposed_.load(); }
    NetStatus Status() const { return netStatus_.load(); }
    std::int32_t Rtt() const { return rtt_.load(); }
    std::int32_t CurrentRetryDelay() const;
    std::size_t PendingCount() const { return pending_.Count(); }
    bool HasSecureKey() const { return SecureKey() != nullptr; }

    const Jsonf::JsonContext json{};
    NetEvent<NetStatus> onNetStatusChangedEvent;
    NetEvent<std::string> onNetErrorEvent;
    // Once per connection, when its identifying call has been answered (an
    // error answer included), or right after the connect when there is
    // nobody to identify: calls sent from then on run as that user or
    // device. True when a user is logged in (a login answered without error;
    // ServiceCalls raises it too for a login made later on the connection).
    NetEvent<bool> onIdentifiedEvent;
    // Each answer (an error answer included) to the log-in of Identity, raised
    // before onIdentifiedEvent; one lost with its connection is not.
    NetEvent<IdentifyLogin> onIdentifyLoginEvent;
    // The last such answer of this run, for a listener that comes later
    // (the user page starts after the connection may have identified).
    std::optional<IdentifyLogin> LastIdentifyLogin() const;

private:
    using Writer = std::function<std::string(const std::string& id)>;
    void Send(std::string_view command, const RpcCallback& callback, const Writer& write, bool secure);
    void SendAnswer(const Writer& write);
    void Lost(std::uint64_t generation, const std::string& log, const std::string& event);
    void Reconnect();
    void EndReconnect(bool success);
    void SetStatus(NetStatus status);
    void HandleError(const std::string& message);
    void HandleRpcResponse(const Jsonf::Value& args);
    void HandleSecureHandshake(const std::string& serverId, const Jsonf::Value& args);
    void Identify();
    std::shared_ptr<const SecureChannel::Key> SecureKey() const;

    IRpcTransport& transport_;
    Options options_;
    PendingCalls pending_;

    // The connection's state machine: one lock, never held while calling out.
    mutable std::mutex stateMutex_;
    std::uint64_t generation_ = 0;  // of the current attempt or connection
    bool opened_ = false;           // the current generation has opened
    bool lost_ = false;             // the current generation has been lost
    bool outageTold_ = false;       // the loss or failed attempt since the last open was logged as a warning
    RetryDelay retryDelay_;
    Clock::time_point lastAttemptEnd_;

    std::atomic<std::uint64_t> openGeneration_{0};  // 0: not available
    std::atomic<bool> connecting_{false};
    std::atomic<bool> isDisposed_{false};
    std::atomic<NetStatus> netStatus_{NetStatus::OFFLINE};
    std::atomic<std::int32_t> rtt_{0};
    // Replaced whole by each handshake: a sender uses the old or the new key.
    mutable std::mutex keyMutex_;
    std::shared_ptr<const SecureChannel::Key> derivedKeyBytes_;
    mutable std::mutex identifyLoginMutex_;
    std::optional<IdentifyLogin> lastIdentifyLogin_;
};

}  // namespace Lumavell::Net
