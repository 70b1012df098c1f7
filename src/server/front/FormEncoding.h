#pragma once
// The two encodings the site reads and writes: HTML forms as browsers post
// them (application/x-www-form-urlencoded) and text echoed into a page.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Lumavell::Server::Front {

// name → value of a form body; '+' is a space and %XX a byte. nullopt when
// a percent sign is not followed by two hex digits. A repeated name keeps
// its first value.
std::optional<std::map<std::string, std::string, std::less<>>> ParseForm(std::string_view body);

// Text made safe inside an element or a quoted attribute: & < > " ' escaped.
std::string EscapeHtml(std::string_view text);

}  // namespace Lumavell::Server::Front
