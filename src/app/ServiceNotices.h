#pragma once
// What the player hears of the service connection: "Offline" once when the
// service cannot be reached (not again for every failed retry), "Online"
// in the log when it comes back, and the service's own error answers in the
// error banner. The connection's events arrive on its network thread; only
// their texts cross to the main thread, through the scheduler's queue.

#include <memory>
#include <mutex>
#include <string>

#include "net/NetManager.h"

namespace Lumavell::Levels {

class GameScheduler;

class ServiceNotices {
public:
    // `serviceAddress` names the service in the texts.
    ServiceNotices(GameScheduler& scheduler, Net::NetManager& net, std::string serviceAddress);
    ~ServiceNotices();
    ServiceNotices(const ServiceNotices&) = delete;
    ServiceNotices& operator=(const ServiceNotices&) = delete;

    // The text said when the service cannot be reached.
    static std::string OfflineText(const std::string& serviceAddress, const std::string& reason);

private:
    struct State {
        std::string serviceAddress;
        std::mutex mutex;
        std::string lastError;     // of the connection, for the offline text
        bool saidOffline = false;  // main thread only
    };
    static void OnStatus(const std::shared_ptr<State>& state, Net::NetStatus status);

    Net::NetManager& net_;
    std::shared_ptr<State> state_;
    int statusSubscription_ = 0;
    int errorSubscription_ = 0;
};

}  // namespace Lumavell::Levels
