#pragma once
// The registration page: a form for a name and a password, and after a
// sign-up the same form with what the service answered. Everything it
// echoes is escaped, and it loads nothing from anywhere else.

#include <string>
#include <string_view>

namespace Lumavell::Server::Front {

// `message` empty: the bare form. `ok`: the account exists now.
std::string RegisterPage(std::string_view name, std::string_view message, bool ok);

// No scripts, nothing fetched from elsewhere, posted only to ourselves.
inline constexpr std::string_view REGISTER_PAGE_POLICY =
    "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'";

}  // namespace Lumavell::Server::Front
