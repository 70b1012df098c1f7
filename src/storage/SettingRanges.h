#pragma once
// The ranges of the numeric settings, checked wherever a record enters the
// game: read from the settings file (which the player may edit and which
// older versions wrote) and again when a play applies it. A value outside its
// range, NaN and the infinities included, falls back to the record's default
// with one hint that names the setting and the value.
//
//   constexpr SettingRange<AppConfigProto> RANGES[] = {
//       {"synthVolume", &AppConfigProto::synthVolume, -80, 6},
//   };
//   CheckRanges(config, AppConfigProto::CreateDefault(), RANGES, hints);

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Lumavell::Storage {

template <class Record>
struct SettingRange {
    std::string_view name;  // the member's name in the settings file
    std::variant<float Record::*, std::int32_t Record::*> field;
    double min;
    double max;

    bool Contains(double value) const { return std::isfinite(value) && value >= min && value <= max; }
};

// A number as the hint shows it: shortest round-trip text, "NaN",
// "Infinity" or "-Infinity".
std::string SettingValueText(float value);
std::string SettingValueText(double value);
std::string SettingValueText(std::int32_t value);
std::string SettingValueText(std::int64_t value);

// "laneCount 2147483647 is out of range (0 to 48)"
std::string OutOfRangeText(std::string_view name, std::string_view value, double min, double max);
// The same, then ": using 12"
std::string OutOfRangeHint(std::string_view name, std::string_view value, double min, double max,
                           std::string_view fallback);

// A setting's text inside a hint, quoted and cut short when long.
std::string QuotedSetting(std::string_view text, std::size_t maxBytes = 40);

// Puts every value outside its range back to the default's value and adds
// one hint per such value.
template <class Record>
void CheckRanges(Record& record, const Record& defaults, std::span<const SettingRange<Record>> ranges,
                 std::vector<std::string>& hints) {
    for (const SettingRange<Record>& range : ranges) {
        std::visit(
            [&](auto member) {
                auto& value = record.*member;
                if (range.Contains(static_cast<double>(value))) return;
                const auto fallback = defaults.*member;
                hints.push_back(OutOfRangeHint(range.name, SettingValueText(value), range.min, range.max,
                                               SettingValueText(fallback)));
                value = fallback;
            },
            range.field);
    }
}

// The range of the member of that name; null when it has none.
template <class Record>
const SettingRange<Record>* FindRange(std::span<const SettingRange<Record>> ranges, std::string_view name) {
    for (const SettingRange<Record>& range : ranges) {
        if (range.name == name) return &range;
    }
    return nullptr;
}

// The first value outside its range, described; empty when all fit. For
// records that are replaced whole rather than member by member.
template <class Record>
std::string FirstOutOfRange(const Record& record, std::span<const SettingRange<Record>> ranges) {
    for (const SettingRange<Record>& range : ranges) {
        std::string text = std::visit(
            [&](auto member) {
                const auto value = record.*member;
                if (range.Contains(static_cast<double>(value))) return std::string();
                return OutOfRangeText(range.name, SettingValueText(value), range.min, range.max);
            },
            range.field);
        if (!text.empty()) return text;
    }
    return {};
}

}  // namespace Lumavell::Storage
