/*
 * Turns connection events into messages for the player. Errors that arrive while the connection is
 * down are only stored in the shared State; the others go straight to the banner controller.
 * Status changes are posted to the main thread, where OnStatus joins the address and the last
 * error into one notice and saidOffline holds back repeats.
 */
#include "app/ServiceNotices.h"

#include "app/ErrorHintController.h"
#include "app/GameScheduler.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels {

ServiceNotices::ServiceNotices(GameScheduler& scheduler, Net::NetManager& net, std::string serviceAddress)
    : net_(net), state_(std::make_shared<State>()) {
    state_->serviceAddress = std::move(serviceAddress);
    errorSubscription_ = net_.onNetErrorEvent.Subscribe([&net, state = state_](const std::string& error) {
        // While the connection is down its errors are the retries' own; they
        // are summed up in one "Offline".
        if (!net.Available()) {
            std::lock_guard lock(state->mutex);
            state->lastError = error;
            return;
        }
        ErrorHintController::OnNetError(error);
    });
    statusSubscription_ = net_.onNetStatusChangedEvent.Subscribe(
        [&scheduler, weak = std::weak_ptr<State>(state_)](Net::NetStatus status) {
            // An attempt in progress decides nothing, so saidOffline keeps its value through the
            // retries.
            if (status == Net::NetStatus::CONNECTING) return;
            // The queued action holds the state weakly: once the state has gone it does nothing.
            scheduler.ExecuteOnMain([weak, status] {
                if (auto state = weak.lock()) OnStatus(state, status);
            });
        });
}

ServiceNotices::~ServiceNotices() {
    net_.onNetStatusChangedEvent.Unsubscribe(statusSubscription_);
    net_.onNetErrorEvent.Unsubscribe(errorSubscription_);
}

std::string ServiceNotices::OfflineText(const std::string& serviceAddress, const std::string& reason) {
    std::string text = "Offline: the service at " + serviceAddress + " cannot be reached";
    if (!reason.empty()) text += " (" + reason + ")";
    return text + "; the game plays on without it";
}

void ServiceNotices::OnStatus(const std::shared_ptr<State>& state, Net::NetStatus status) {
    if (status == Net::NetStatus::ONLINE) {
        // Logged only after an offline notice, so a first connection that succeeds is silent.
        if (state->saidOffline) Systemf::Log::Info("Online: " + state->serviceAddress);
        state->saidOffline = false;
        return;
    }
    if (state->saidOffline) return;
    state->saidOffline = true;
    std::string reason;
    {
        // The network side writes lastError; copying it keeps the lock away from logging and the
        // banner.
        std::lock_guard lock(state->mutex);
        reason = state->lastError;
    }
    const std::string text = OfflineText(state->serviceAddress, reason);
    Systemf::Log::Warning(text);
    if (ErrorHintController::instance != nullptr) ErrorHintController::instance->HintError(text);
}

}  // namespace Lumavell::Levels
