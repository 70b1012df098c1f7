#pragma once
// Web links the game sends to the browser from settings or from the service
// (download pages, chat invitations): only https addresses with a host and
// nothing a launcher could read as more than one argument.

#include <string_view>

namespace Lumavell::Storage {

// "https://host[:port][/path][?query][#fragment]", the scheme in any case;
// no blanks or control characters, at most 2,000 bytes.
bool IsHttpsLink(std::string_view url);

}  // namespace Lumavell::Storage
