#pragma once
// Texts shown to the player in a banner or a hint line come from settings,
// files and the network; bounding them keeps a hostile value (a 100 000-key
// key list, a megabyte file name) from covering the screen.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace Systemf {

inline constexpr std::size_t MAX_HINT_BYTES = 200;

// The first line of text, at most maxBytes long: a longer one is cut at a
// character boundary and ends with "…" (counted in the bound).
std::string BoundHintText(std::string_view text, std::size_t maxBytes = MAX_HINT_BYTES);

inline constexpr std::string_view MORE_HINTS_FORMAT = " (and {0} more in the log)";

// Several hints in one line: the first (cut short, so the count survives the
// bound) and how many more the log holds, told by `moreFormat` (its {0} the
// count; a translation of MORE_HINTS_FORMAT); empty for none.
std::string HintSummary(std::span<const std::string> hints, std::string_view moreFormat = MORE_HINTS_FORMAT);

}  // namespace Systemf
