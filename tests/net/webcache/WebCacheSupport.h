#pragma once
// What the web cache tests share: a cache over a fresh folder, pictures made
// on the spot, and a loop that runs the cache the way frames do.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/Texture.h"
#include "net/webcache/WebCache.h"

namespace Lumavell::Testing {

inline std::string PngBytes(int width, int height, Engine::Color32 fill) {
    std::vector<std::uint8_t> png = Engine::Texture(width, height, fill).EncodePng();
    return std::string(png.begin(), png.end());
}

// Runs Pump and CheckJobs, as frames do, until done() or the time is up.
inline bool RunUntil(Net::WebCache& cache, const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        cache.Pump();
        cache.CheckJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace Lumavell::Testing

namespace Lumavell::Testing {

// The pieces and covers of the kill test, the same in the test and its child.
inline constexpr int KILL_TEST_FILES = 8;

inline std::string KillTestMidi(int i) {
    std::string bytes = "MThd";
    for (int k = 0; k < 3000; ++k) bytes += static_cast<char>((k * 31 + i * 7) & 0xff);
    return bytes;
}

inline std::string KillTestCover(int i) {
    Engine::Texture t(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            t.SetPixel(x, y,
                       {static_cast<std::uint8_t>(x * 4 + i), static_cast<std::uint8_t>(y * 4),
                        static_cast<std::uint8_t>((x * y + i) & 0xff), 255});
    std::vector<std::uint8_t> png = t.EncodePng();
    return std::string(png.begin(), png.end());
}

}  // namespace Lumavell::Testing
