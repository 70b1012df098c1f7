#pragma once
// Ticks a driver's frames while real time passes, for what other threads
// finish (downloads, decoding, cutting): simulated frame time says nothing
// about them, and a headless frame can take well under a millisecond, so
// "five seconds of frames" may be over before a loaded machine has even
// answered the request.

#include <chrono>
#include <thread>

namespace Lumavell::Testing {

// Ticks until `done()` holds, at most `limit` of wall-clock time; returns
// whether it came.
template <class Driver, class F>
bool TickUntil(Driver& driver, F&& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        driver.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace Lumavell::Testing
