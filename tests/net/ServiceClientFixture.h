/*
 * Builds a real ServiceConnection from a URL, a CA file and a few timings, and records what its
 * NetManager reports. MakeClient only constructs the client, so a test can subscribe an Observed
 * before calling Start and miss no early status. Events may arrive on another thread, so tests
 * poll with WaitFor and read through Observed's locked accessors.
 */
#pragma once
// The real client (ServiceConnection: WssTransport under NetManager) against
// a LoopbackServer, with short timings so reconnects, pings and timeouts
// happen within a test.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "net/ServiceConnection.h"
#include "support/TempFolder.h"
#include "toolkit/Log.h"

namespace Lumavell::Net::Testing {

// Polls `condition` until it holds or `limit` has passed.
template <class F>
bool WaitFor(F condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds passes even with a zero
    // limit, and one that comes true during the last sleep still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline constexpr const char* TEST_PASSWORD = "pw-never-to-an-unverified-peer";

// What the client's events and callbacks saw, from any thread.
struct Observed {
    std::mutex mutex;
    std::vector<NetStatus> statuses;
    std::vector<std::string> errors;

    // The handlers capture this and are not unsubscribed here, so the Observed must outlive the
    // client's events: declare it before the client.
    void Watch(NetManager& net) {
        net.onNetStatusChangedEvent.Subscribe([this](NetStatus s) {
            std::lock_guard lock(mutex);
            statuses.push_back(s);
        });
        net.onNetErrorEvent.Subscribe([this](const std::string& e) {
            std::lock_guard lock(mutex);
            errors.push_back(e);
        });
    }
    int Count(NetStatus status) {
        std::lock_guard lock(mutex);
        int n = 0;
        for (NetStatus s : statuses) n += s == status;
        return n;
    }
    std::vector<std::string> Errors() {
        std::lock_guard lock(mutex);
        return errors;
    }
};

// The default ping interval is longer than WaitFor's default limit of ten seconds, so a test about
// pings has to shorten it.
struct ClientTimings {
    std::chrono::milliseconds pingInterval{60000};
    std::chrono::milliseconds callTimeout{15000};
    std::chrono::milliseconds expiryTick{20};
};

inline std::unique_ptr<ServiceConnection> MakeClient(const std::string& url, const std::filesystem::path& caFile,
                                                     ClientTimings timings = {}) {
    WssTransport::Options transport;
    transport.endpoint = ParseServiceUrl(url, "test");
    transport.caFile = caFile;
    transport.pingInterval = timings.pingInterval;
    transport.expiryTick = timings.expiryTick;
    transport.connectTimeout = std::chrono::seconds(5);
    NetManager::Options net;
    net.callTimeout = timings.callTimeout;
    net.identity = [] { return NetManager::Identity{"ann", TEST_PASSWORD, "device-1"}; };
    return std::make_unique<ServiceConnection>(std::move(transport), std::move(net));
}

// Counts texts, not occurrences: a text holding the part twice adds one.
inline int CountContaining(const std::vector<std::string>& texts, const std::string& part) {
    int n = 0;
    for (const std::string& text : texts) n += text.find(part) != std::string::npos;
    return n;
}

}  // namespace Lumavell::Net::Testing
