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

// Ticks one frame at a time, `pause` of wall-clock time apart, until
// `done()` holds or `seconds` of it have passed; returns whether it holds.
template <class Driver, class F>
bool TickFramesUntil(Driver& driver, F&& done, float seconds,
                     std::chrono::milliseconds pause = std::chrono::milliseconds(5)) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        driver.Tick(1);
        std::this_thread::sleep_for(pause);
    }
    return done();
}

}  // namespace Lumavell::Testing
