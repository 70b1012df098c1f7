#pragma once
// Telling a log-in the service refused from one that never reached it: only
// the service's answer that the name or password is wrong makes the game
// forget remembered credentials. "Not available", a dropped connection, a
// timeout, too many attempts or a service that cannot answer now leave them,
// so a player offline for a while is not logged out for good.

#include <string_view>

namespace Lumavell::Levels::Toolbar {

// The service's words for credentials it does not know.
inline constexpr std::string_view WRONG_CREDENTIALS = "Wrong user name or password";

bool IsCredentialsRejected(std::string_view error);

}  // namespace Lumavell::Levels::Toolbar
