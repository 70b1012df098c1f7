/*
 * Reads a row's cells as the type the caller asks for, whichever stored type the database
 * delivered. Numbers convert, text must parse as a whole, and null reads as zero or empty text, so
 * a caller that must tell null apart asks IsNull first. A column beyond the row throws.
 */
#include "server/store/SqlConnection.h"

#include <charconv>

#include "server/store/ServiceStore.h"

namespace Lumavell::Server {

namespace {

const SqlCell& CellAt(const std::vector<SqlCell>& cells, std::size_t column) {
    if (column >= cells.size()) {
        throw StoreError("column " + std::to_string(column) + " is beyond the row's " + std::to_string(cells.size()) +
                         " columns");
    }
    return cells[column];
}

}  // namespace

bool SqlRow::IsNull(std::size_t column) const { return std::holds_alternative<std::monostate>(CellAt(cells, column)); }

std::int64_t SqlRow::Int(std::size_t column) const {
    const SqlCell& cell = CellAt(cells, column);
    if (const auto* i = std::get_if<std::int64_t>(&cell)) return *i;
    // The fraction is dropped toward zero: 2.9 reads 2 and -2.9 reads -2.
    if (const auto* d = std::get_if<double>(&cell)) return static_cast<std::int64_t>(*d);
    if (const auto* s = std::get_if<std::string>(&cell)) {
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), value);
        // from_chars stops at the first character that does not fit, so without the end check
        // "12ab" would read 12. Empty text and overflow show in ec.
        if (ec != std::errc() || end != s->data() + s->size()) throw StoreError("not an integer: " + *s);
        return value;
    }
    return 0;
}

double SqlRow::Real(std::size_t column) const {
    const SqlCell& cell = CellAt(cells, column);
    if (const auto* d = std::get_if<double>(&cell)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&cell)) return static_cast<double>(*i);
    if (const auto* s = std::get_if<std::string>(&cell)) {
        double value = 0;
        auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), value);
        if (ec != std::errc() || end != s->data() + s->size()) throw StoreError("not a number: " + *s);
        return value;
    }
    return 0;
}

std::string SqlRow::Text(std::size_t column) const {
    const SqlCell& cell = CellAt(cells, column);
    if (const auto* s = std::get_if<std::string>(&cell)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&cell)) return std::to_string(*i);
    // std::to_string writes six decimals: 0.5 becomes "0.500000".
    if (const auto* d = std::get_if<double>(&cell)) return std::to_string(*d);
    return {};
}

}  // namespace Lumavell::Server
