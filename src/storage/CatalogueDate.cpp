/*
 * Parses a date text from left to right with a small cursor and turns it into UTC milliseconds; it
 * also writes the current local time in a form that the parser accepts. Fields are checked for
 * range as they are read, the day only once year and month are known. Days are computed
 * arithmetically, so parsing does not depend on the machine's time zone.
 */
#include "storage/CatalogueDate.h"

#include <ctime>

namespace Lumavell::Storage {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years start in March here, so a leap day falls at the end of the year. 1970-01-01 becomes
    // year 1969: era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Rounds down for negative years: January of year 0 gives y = -1, era -1 and yoe 399, where
    // plain division would give era 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table.
int DaysInMonth(int y, int m) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : DAYS[m - 1];
}

// A failed Take or Digits leaves the position unchanged, so the caller can try another form at the
// same place.
struct Reader {
    std::string_view text;
    std::size_t at = 0;

    bool Done() const { return at == text.size(); }
    bool Peek(char c) const { return at < text.size() && text[at] == c; }
    bool Take(char c) {
        if (!Peek(c)) return false;
        ++at;
        return true;
    }
    // Exactly `count` digits.
    std::optional<int> Digits(int count) {
        if (text.size() - at < static_cast<std::size_t>(count)) return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            char c = text[at + i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        at += count;
        return value;
    }
};

}  // namespace

std::optional<std::int64_t> ParseCatalogueDate(std::string_view text) {
    Reader r{text};
    auto year = r.Digits(4);
    if (!year || !r.Take('-')) return std::nullopt;
    auto month = r.Digits(2);
    if (!month || *month < 1 || *month > 12 || !r.Take('-')) return std::nullopt;
    auto day = r.Digits(2);
    if (!day || *day < 1 || *day > DaysInMonth(*year, *month)) return std::nullopt;
    std::int64_t ms = DaysFromCivil(*year, *month, *day) * 86'400'000;
    if (r.Done()) return ms;

    if (!r.Take('T') && !r.Take(' ')) return std::nullopt;
    auto hour = r.Digits(2);
    if (!hour || *hour > 23 || !r.Take(':')) return std::nullopt;
    auto minute = r.Digits(2);
    if (!minute || *minute > 59) return std::nullopt;
    int second = 0, millis = 0;
    if (r.Take(':')) {
        auto s = r.Digits(2);
        if (!s || *s > 60) return std::nullopt;  // 60: a leap second
        second = *s;
        if (r.Take('.') || r.Take(',')) {
            int digits = 0;
            while (!r.Done() && text[r.at] >= '0' && text[r.at] <= '9') {
                // Digits after the third are read but dropped, not rounded: ".1239" gives 123.
                if (digits < 3) millis = millis * 10 + (text[r.at] - '0');
                ++digits;
                ++r.at;
            }
            if (digits == 0) return std::nullopt;
            // Pads a short fraction to milliseconds: ".5" becomes 5, then 50, then 500.
            for (; digits < 3; ++digits) millis *= 10;
        }
    }
    ms += ((*hour * 60 + *minute) * 60 + second) * std::int64_t{1000} + millis;
    if (r.Done() || (r.Take('Z') && r.Done())) return ms;
    int sign = r.Peek('+') ? 1 : r.Peek('-') ? -1 : 0;
    if (sign == 0) return std::nullopt;
    ++r.at;
    auto offsetHours = r.Digits(2);
    if (!offsetHours || *offsetHours > 14) return std::nullopt;
    r.Take(':');
    auto offsetMinutes = r.Digits(2);
    if (!offsetMinutes || *offsetMinutes > 59 || !r.Done()) return std::nullopt;
    // Local time is ahead of UTC for a positive offset, so it is subtracted: 10:30+02:00 is 08:30
    // UTC.
    return ms - sign * (*offsetHours * 60 + *offsetMinutes) * std::int64_t{60'000};
}

std::string CurrentLocalDateText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string result(text, length);
    // "+0100" -> "+01:00"
    if (result.size() >= 5) result.insert(result.size() - 2, ":");
    return result;
}

}  // namespace Lumavell::Storage
