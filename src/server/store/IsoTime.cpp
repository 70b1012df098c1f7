/*
 * Turns milliseconds since 1970 into fixed-width UTC text by splitting them into a calendar date
 * and a time of day.
 */
#include "server/store/IsoTime.h"

#include <chrono>
#include <cstdio>

namespace Lumavell::Server {

std::string IsoTime(UnixMs time) {
    using namespace std::chrono;
    // Years 1970 to 9999 only, so the text always has its fixed shape.
    constexpr UnixMs LAST = 253'402'300'799'999;
    // Out-of-range times are clamped, not refused: -5 becomes 1970-01-01T00:00:00.000Z.
    time = time < 0 ? 0 : (time > LAST ? LAST : time);
    sys_time<milliseconds> point{milliseconds(time)};
    // Midnight of that day: 90061001 ms is one day plus 01:01:01.001, written
    // 1970-01-02T01:01:01.001Z.
    sys_days day = floor<days>(point);
    year_month_day date{day};
    hh_mm_ss clock{point - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

}  // namespace Lumavell::Server
