/*
 * Maps a network status to the tool bar's text, marking the fixed words for translation and
 * leaving a measured time unmarked.
 */
#include "app/toolbar/ConnectionStateText.h"

#include "toolkit/Format.h"

namespace Lumavell::Levels::Toolbar {

ConnectionStateText GetConnectionStateText(Net::NetStatus status, std::int32_t rtt) {
    switch (status) {
        case Net::NetStatus::ONLINE:
            if (rtt != 0) return {Systemf::Format("{0:N0}ms", rtt), false};
            return {"Connected", true};
        case Net::NetStatus::OFFLINE: return {"Offline", true};
        case Net::NetStatus::CONNECTING: return {"Connecting", true};
    }
    // Reached when the status holds a value that no case names.
    return {"Offline", true};
}

}  // namespace Lumavell::Levels::Toolbar
