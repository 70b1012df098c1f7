#pragma once
// The wait before each reconnect: 100 ms, doubling up to 10 s, counted from
// the end of the previous attempt, and back to 100 ms once a connection
// succeeds (so one short outage after hours online is retried quickly).

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace Lumavell::Net {

class RetryDelay {
public:
    static constexpr std::int32_t RETRY_DELAY = 100;  // ms
    static constexpr std::int32_t RETRY_DELAY_MAX = 10000;

    std::int32_t Current() const { return delay_; }
    // The wait before the next attempt, `sinceLastAttempt` after the last one
    // ended; the delay after it doubles.
    std::chrono::milliseconds Next(std::chrono::milliseconds sinceLastAttempt) {
        auto wait = std::max(std::chrono::milliseconds(delay_) - sinceLastAttempt, std::chrono::milliseconds(0));
        delay_ = std::min(delay_ * 2, RETRY_DELAY_MAX);
        return wait;
    }
    void Reset() { delay_ = RETRY_DELAY; }

private:
    std::int32_t delay_ = RETRY_DELAY;
};

}  // namespace Lumavell::Net
