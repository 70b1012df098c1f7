#pragma once
// The calls waiting for the service's answer, keyed by request id, and the
// rule that makes every callback run exactly once: an entry is taken out
// under the lock and its callback called after the lock is released, by
// whoever took it (the answer, the timeout, the lost connection or a local
// failure).
//
// Calls belong to the connection they were sent on. Closing it fails every
// entry (the map is swapped out whole), and a call registered for a
// connection that has already closed is failed at once instead of waiting
// for an answer that cannot come.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/RpcCallback.h"

namespace Lumavell::Net {

class PendingCalls {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds defaultTimeout{15};

    explicit PendingCalls(Clock::duration timeout = defaultTimeout) : timeout_(timeout) {}
    PendingCalls(const PendingCalls&) = delete;
    PendingCalls& operator=(const PendingCalls&) = delete;

    // The connection `generation` (> 0) is open: calls may wait on it.
    void Open(std::uint64_t generation);
    // The connection `generation` is gone: closes it if it is the open one
    // and fails every call sent on it or an earlier one with `error` (all of
    // them, as a rule: calls of a newer connection, which can exist only when
    // it opened while this loss was being handled, stay). Returns how many
    // were failed.
    std::size_t FailAll(std::uint64_t generation, const std::string& error);
    static constexpr std::uint64_t everyGeneration = ~std::uint64_t{0};

    // Enters a call sent on `generation`, due to fail at now + timeout. A
    // callback-less call is not entered. When that connection is no longer
    // open the callback is called at once with "Connection closed" and false
    // returned: the caller must not send. An entry already under the id (an
    // id collision) is failed with "Connection closed" rather than dropped.
    bool Register(std::uint64_t generation, const std::string& id, RpcCallback callback, Clock::time_point now);
    // Takes the call out, for the caller to complete; empty when none waits
    // under the id (answered, timed out or never entered).
    std::optional<RpcCallback> Take(const std::string& id);
    // Takes the call out and fails it with `error` (a local failure: only
    // this call). Returns whether one was waiting.
    bool Fail(const std::string& id, const std::string& error);
    // Fails the calls whose time is up at `now` with "Connection closed";
    // returns their ids.
    std::vector<std::string> ExpireDue(Clock::time_point now);

    std::optional<Clock::time_point> NextDeadline() const;
    std::size_t Count() const;

private:
    struct Entry {
        RpcCallback callback;
        Clock::time_point deadline;
        std::uint64_t generation;
    };

    const Clock::duration timeout_;
    mutable std::mutex mutex_;
    std::uint64_t openGeneration_ = 0;  // 0: no connection open
    std::unordered_map<std::string, Entry> calls_;
};

}  // namespace Lumavell::Net
