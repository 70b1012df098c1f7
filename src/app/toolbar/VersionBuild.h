#pragma once
// The build number of a dotted version text: its last part ("1.4.317" is
// build 317). Versions come from the service, so one that is no number is a
// case to handle, not a failure.

#include <cstdint>
#include <optional>
#include <string_view>

namespace Lumavell::Levels::Toolbar {

// The last part after the final '.' as a decimal integer (digits only, at
// most 18); nothing when it is not one.
std::optional<std::int64_t> GetBuild(std::string_view version);

// Whether `announced` is a later build than `installed`; false when either
// has no build number.
bool IsNewerBuild(std::string_view installed, std::string_view announced);

}  // namespace Lumavell::Levels::Toolbar
