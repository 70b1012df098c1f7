#pragma once
// The tool bar's links go to the browser only as https addresses: a link the
// service announces or a setting names that is anything else is refused with
// a warning, never handed to the system.

#include <functional>
#include <string_view>

namespace Lumavell::Levels::Toolbar {

// What opens an address in the browser (the engine's, or a test's).
using UrlOpener = std::function<bool(std::string_view url)>;

// False (and a warning naming what it was for) when the address is refused
// or nothing opened it.
bool OpenHttpsLink(const UrlOpener& open, std::string_view url, std::string_view what);

}  // namespace Lumavell::Levels::Toolbar
