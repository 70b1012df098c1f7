#pragma once
// Album dates as the catalogue sorts them. Accepted forms (ISO 8601, as the
// service and the bundle write them): "2020-04-26", "2020-04-26T10:30",
// "2020-04-26 10:30:15", with optional fraction of seconds and "Z" or an
// offset ("+02:00", "+0200"). A date without an offset counts as UTC.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Lumavell::Storage {

// Milliseconds since 1970-01-01T00:00Z, or nothing when the text is no date.
std::optional<std::int64_t> ParseCatalogueDate(std::string_view text);

// The current local date and time with its offset, e.g. "2026-12-24T11:05:09+01:00".
std::string CurrentLocalDateText();

}  // namespace Lumavell::Storage
