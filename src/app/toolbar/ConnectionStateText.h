#pragma once
// What the tool bar says of the service connection: the last round trip
// ("1,234ms") while online and measured, otherwise "Connected", "Offline" or
// "Connecting", which are shown in the display language.

#include <cstdint>
#include <string>

#include "net/NetStatus.h"

namespace Lumavell::Levels::Toolbar {

struct ConnectionStateText {
    std::string text;
    bool translated = false;  // an interface text to put into the display language
};

// `rtt` in milliseconds; 0 is not measured yet.
ConnectionStateText GetConnectionStateText(Net::NetStatus status, std::int32_t rtt);

}  // namespace Lumavell::Levels::Toolbar
