/*
 * Builds each number right to left in a stack buffer, because dividing by ten yields the lowest
 * digit first, then assigns the finished range to the caller's string. Both writers share one
 * digit routine that knows only unsigned magnitudes, so each puts the minus sign in front itself.
 */
#include "gameplay/screens/HudText.h"

#include <charconv>
#include <cmath>

namespace Lumavell::Levels::Gameplay {

namespace {

// Digits of |value| with separators, written backwards from `end`; returns the start.
char* GroupedDigits(char* end, std::uint64_t magnitude) {
    char* p = end;
    int digits = 0;
    do {
        if (digits > 0 && digits % 3 == 0) *--p = ',';
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude != 0);
    return p;
}

}  // namespace

void WriteGrouped(std::string& out, std::int64_t value, std::string_view prefix) {
    // The longest result fits: 19 digits for 2^63, six commas and a sign make 26 characters.
    char buffer[32];
    char* end = buffer + sizeof buffer;
    // Negating as unsigned keeps the lowest int64 defined, since its magnitude 2^63 has no signed
    // counterpart.
    const std::uint64_t magnitude = value < 0 ? ~static_cast<std::uint64_t>(value) + 1
                                              : static_cast<std::uint64_t>(value);
    char* start = GroupedDigits(end, magnitude);
    if (value < 0) *--start = '-';
    out.assign(prefix);
    out.append(start, end);
}

void WritePercent(std::string& out, float value) {
    if (std::isnan(value)) {
        out.assign("-");
        return;
    }
    // Hundredths of a percent, rounded half away from zero as the fixed format does.
    const double hundredths = std::round(static_cast<double>(value) * 10000.0);
    // Written as a negated "less than" so that infinity lands here too; below the bound the cast
    // to int64 cannot overflow.
    if (!(std::fabs(hundredths) < 9e15)) {
        out.assign(value > 0 ? "\xE2\x88\x9E %" : "-\xE2\x88\x9E %");
        return;
    }
    const auto whole = static_cast<std::int64_t>(hundredths);
    const std::uint64_t magnitude = whole < 0 ? ~static_cast<std::uint64_t>(whole) + 1
                                              : static_cast<std::uint64_t>(whole);
    char buffer[40];
    char* end = buffer + sizeof buffer;
    char* p = end;
    *--p = '%';
    *--p = ' ';
    // For 0.9525 the magnitude is 9525: fraction 25, whole part 95, giving "95.25 %".
    const std::uint64_t fraction = magnitude % 100;
    *--p = static_cast<char>('0' + fraction % 10);
    *--p = static_cast<char>('0' + fraction / 10);
    *--p = '.';
    p = GroupedDigits(p, magnitude / 100);
    // The sign comes from the rounded value, so -0.00001 shows as "0.00 %" without a minus.
    if (whole < 0) *--p = '-';
    out.assign(p, end);
}

}  // namespace Lumavell::Levels::Gameplay
