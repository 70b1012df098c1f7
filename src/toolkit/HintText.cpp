#include "toolkit/HintText.h"

#include <cstdint>
#include <stdexcept>

#include "toolkit/Format.h"

namespace Systemf {

namespace {

constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string BoundHintText(std::string_view text, std::size_t maxBytes) {
    text = text.substr(0, text.find('\n'));
    if (text.size() <= maxBytes) return std::string(text);
    if (maxBytes < ELLIPSIS.size()) return {};
    std::size_t cut = maxBytes - ELLIPSIS.size();
    // Never split a multi-byte character: step back to its lead byte.
    while (cut > 0 && IsContinuationByte(text[cut])) --cut;
    std::string bounded(text.substr(0, cut));
    bounded += ELLIPSIS;
    return bounded;
}

std::string HintSummary(std::span<const std::string> hints, std::string_view moreFormat) {
    if (hints.empty()) return {};
    if (hints.size() == 1) return BoundHintText(hints.front());
    const auto count = static_cast<std::int64_t>(hints.size() - 1);
    std::string more;
    try {
        more = Format(moreFormat, count);
    } catch (const std::invalid_argument&) {
        more = Format(MORE_HINTS_FORMAT, count);  // a translation whose placeholder does not fit
    }
    // A long translation of the tail must not crowd the first hint out.
    more = BoundHintText(more, MAX_HINT_BYTES / 2);
    std::string summary = BoundHintText(hints.front(), MAX_HINT_BYTES - more.size());
    summary += more;
    return summary;
}

}  // namespace Systemf
