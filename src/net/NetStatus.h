#pragma once

namespace Lumavell::Net {

// Values as stored and passed to listeners.
enum class NetStatus { ONLINE = 0, OFFLINE = 1, CONNECTING = 2 };

}  // namespace Lumavell::Net
