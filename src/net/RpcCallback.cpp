/*
 * Runs a caller's callback behind a barrier that exceptions cannot cross.
 */
#include "net/RpcCallback.h"

#include "toolkit/Log.h"

namespace Lumavell::Net {

void InvokeRpcCallback(const RpcCallback& callback, std::optional<std::string> error, Jsonf::Value data) noexcept {
    if (!callback) return;
    try {
        callback(std::move(error), std::move(data));
    } catch (const std::exception& e) {
        Systemf::Log::Error(std::string("An RPC callback failed: ") + e.what());
    } catch (...) {
        // Catches what is not a std::exception; escaping this noexcept function would terminate
        // the process.
        Systemf::Log::Error("An RPC callback failed");
    }
}

}  // namespace Lumavell::Net
