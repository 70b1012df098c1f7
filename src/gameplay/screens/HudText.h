#pragma once
// The numbers the play shows as it goes, written into a text's own string
// without allocating (once the string has room): "12,345" as "{0:N0}" and
// "95.25 %" as "{0:P}" format them, culture-invariant.

#include <cstdint>
#include <string>
#include <string_view>

namespace Lumavell::Levels::Gameplay {

// prefix + value with ',' between thousands.
void WriteGrouped(std::string& out, std::int64_t value, std::string_view prefix = {});
// value × 100 with two decimals, grouped, then " %"; "-" for NaN.
void WritePercent(std::string& out, float value);

}  // namespace Lumavell::Levels::Gameplay
