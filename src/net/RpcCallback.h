#pragma once
// What a caller of the service gets back, exactly once per request: no error
// and the service's data (possibly null) on success, or an error text and
// null data.

#include <functional>
#include <optional>
#include <string>

#include "storage/JsonValue.h"

namespace Lumavell::Net {

using RpcCallback = std::function<void(std::optional<std::string> error, Jsonf::Value data)>;

inline constexpr const char* NOT_AVAILABLE = "Not available";
inline constexpr const char* CONNECTION_CLOSED = "Connection closed";

// Calls the callback (if any) and logs what it throws: a caller's fault must
// not unwind into the network thread that completed the call.
void InvokeRpcCallback(const RpcCallback& callback, std::optional<std::string> error, Jsonf::Value data) noexcept;

}  // namespace Lumavell::Net
