/*
 * Keeps the calls that wait for an answer and completes them. Register enters a call only for the
 * open generation, and Take, Fail, ExpireDue or FailAll removes it again. The mutex guards the map
 * and the open generation together, so a call cannot slip in between a close and the sweep that
 * fails its entries. Callbacks run with the mutex released, so one may register a new call without
 * deadlock.
 */
#include "net/PendingCalls.h"

#include <algorithm>

namespace Lumavell::Net {

void PendingCalls::Open(std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    openGeneration_ = generation;
}

std::size_t PendingCalls::FailAll(std::uint64_t generation, const std::string& error) {
    std::unordered_map<std::string, Entry> failed;
    {
        std::lock_guard lock(mutex_);
        // A late loss must not close a newer connection: FailAll(5) while 6 is open leaves 6 open,
        // whereas everyGeneration closes whichever is open.
        if (openGeneration_ <= generation) openGeneration_ = 0;
        failed.swap(calls_);
        for (auto it = failed.begin(); it != failed.end();) {
            if (it->second.generation > generation) {
                // The iterator steps on before its node leaves the map. The keys cannot clash,
                // because calls_ was emptied by the swap under this same lock.
                calls_.insert(failed.extract(it++));
            } else {
                ++it;
            }
        }
    }
    for (auto& [id, entry] : failed) InvokeRpcCallback(entry.callback, error, nullptr);
    return failed.size();
}

bool PendingCalls::Register(std::uint64_t generation, const std::string& id, RpcCallback callback,
                            Clock::time_point now) {
    std::optional<Entry> replaced;
    bool open = false;
    {
        std::lock_guard lock(mutex_);
        // Zero also marks "no connection open", so without the first test generation 0 would match
        // a closed state.
        open = generation != 0 && generation == openGeneration_;
        if (open && callback) {
            auto [it, inserted] = calls_.try_emplace(id);
            if (!inserted) replaced = std::move(it->second);
            // The callback is moved only when open, so the failure path below still has it to
            // call.
            it->second = Entry{std::move(callback), now + timeout_, generation};
        }
    }
    if (replaced) InvokeRpcCallback(replaced->callback, CONNECTION_CLOSED, nullptr);
    if (!open) InvokeRpcCallback(callback, CONNECTION_CLOSED, nullptr);
    return open;
}

std::optional<RpcCallback> PendingCalls::Take(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = calls_.find(id);
    if (it == calls_.end()) return std::nullopt;
    RpcCallback callback = std::move(it->second.callback);
    calls_.erase(it);
    return callback;
}

bool PendingCalls::Fail(const std::string& id, const std::string& error) {
    std::optional<RpcCallback> callback = Take(id);
    if (callback) InvokeRpcCallback(*callback, error, nullptr);
    return callback.has_value();
}

std::vector<std::string> PendingCalls::ExpireDue(Clock::time_point now) {
    std::vector<std::pair<std::string, RpcCallback>> expired;
    {
        std::lock_guard lock(mutex_);
        for (auto it = calls_.begin(); it != calls_.end();) {
            // The deadline itself counts as expired: with a 15 s timeout, a call registered at 0 s
            // fails at exactly 15 s.
            if (it->second.deadline <= now) {
                expired.emplace_back(it->first, std::move(it->second.callback));
                it = calls_.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::vector<std::string> ids;
    ids.reserve(expired.size());
    for (auto& [id, callback] : expired) {
        InvokeRpcCallback(callback, CONNECTION_CLOSED, nullptr);
        ids.push_back(std::move(id));
    }
    return ids;
}

std::optional<PendingCalls::Clock::time_point> PendingCalls::NextDeadline() const {
    std::lock_guard lock(mutex_);
    std::optional<Clock::time_point> next;
    // Scans every entry, as the map is not ordered by deadline; empty when nothing waits.
    for (const auto& [id, entry] : calls_) next = next ? std::min(*next, entry.deadline) : entry.deadline;
    return next;
}

std::size_t PendingCalls::Count() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

}  // namespace Lumavell::Net
