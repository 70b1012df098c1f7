/*
 * Formats numbers and joins them into hint sentences; the longer hint extends the shorter one, so
 * their wording stays the same.
 */
#include "storage/SettingRanges.h"

#include <charconv>

#include "toolkit/HintText.h"

namespace Lumavell::Storage {

namespace {

template <class T>
std::string ShortestText(T value) {
    // to_chars would spell these "nan" and "inf", so they are handled first.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char buffer[64];
    // The shortest form of a double needs at most 24 characters, so the buffer cannot run out.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

// Kept as float: 0.1f gives "0.1", while widened to double it would give "0.10000000149011612".
std::string SettingValueText(float value) { return ShortestText(value); }
std::string SettingValueText(double value) { return ShortestText(value); }
std::string SettingValueText(std::int32_t value) { return std::to_string(value); }
std::string SettingValueText(std::int64_t value) { return std::to_string(value); }

std::string OutOfRangeText(std::string_view name, std::string_view value, double min, double max) {
    std::string text(name);
    text += ' ';
    text += value;
    text += " is out of range (";
    // A limit of 1e7 reads "1e+07", the shorter notation.
    text += SettingValueText(min);
    text += " to ";
    text += SettingValueText(max);
    text += ')';
    return text;
}

std::string OutOfRangeHint(std::string_view name, std::string_view value, double min, double max,
                           std::string_view fallback) {
    return OutOfRangeText(name, value, min, max) + ": using " + std::string(fallback);
}

std::string QuotedSetting(std::string_view text, std::size_t maxBytes) {
    // The quotes are not counted in maxBytes.
    return '"' + Systemf::BoundHintText(text, maxBytes) + '"';
}

}  // namespace Lumavell::Storage
