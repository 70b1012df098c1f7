#pragma once
// Opens web pages in the user's browser. Only http and https addresses are
// accepted, so a link from the service can never launch a local program or file.

#include <string_view>

namespace Lumavell::Engine {

bool IsOpenableUrl(std::string_view url);

// False (and a warning) when the address is refused or no browser starts.
bool OpenUrl(std::string_view url);

}  // namespace Lumavell::Engine
