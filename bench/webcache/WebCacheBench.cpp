// What a screen of covers costs: 30 covers (512 x 512 JPEG) from a server on
// loopback until the last one is delivered, with frames at 60 Hz as the game
// runs them, against the one-delivery-per-check rule without the main-thread
// queue; and the cutter on a 1024 x 1024 picture.

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/webcache/CutImage.h"
#include "net/webcache/WebCache.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "toolkit/Log.h"

using namespace Lumavell;

namespace {

// Serves generated JPEGs over loopback HTTP and times how long a WebCache takes to hand over all
// thirty, then times CutImage on its own. The server is made once and shared, while each iteration
// gets an empty folder and a new cache. The iteration's own loop plays the main thread: it updates
// the cache, runs what was posted and sleeps to the next frame.
constexpr int COVERS = 30;

std::shared_ptr<Engine::Texture> Picture(int side, int seed) {
    auto t = std::make_shared<Engine::Texture>(side, side);
    // The xorshift below would stay at zero if it began there, which the small seeds used here
    // avoid. Noise compresses badly, so the JPEGs stay large.
    std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(seed);
    for (Engine::Color32& p : t->Pixels()) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        p = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(x >> 16), 255};
    }
    t->MarkChanged();
    return t;
}

Testing::LoopbackHttpServer& Server() {
    static Testing::LoopbackHttpServer* server = [] {
        auto* s = new Testing::LoopbackHttpServer();
        for (int i = 0; i < COVERS; ++i) {
            std::vector<std::uint8_t> jpeg = Picture(512, i)->EncodeJpeg(85);
            s->Set("/covers/" + std::to_string(i) + ".jpg", {.body = std::string(jpeg.begin(), jpeg.end())});
        }
        return s;
    }();
    return *server;
}

// range(0): 1 with the main-thread queue and a delivery budget (the game's
// set-up), 0 with one delivery per 0.05 s check and nothing posted.
void BM_ThirtyCoversToTheLastDelivery(benchmark::State& state) {
    Systemf::Log::SetEcho(false);
    Testing::LoopbackHttpServer& server = Server();
    const bool queued = state.range(0) == 1;
    double frames = 0;
    for (auto _ : state) {
        // A new folder each time, or covers cached by the last iteration could come from disk.
        // Folder, mutex and queue are declared before the cache so that they outlive it, as its
        // options refer to them.
        Testing::TempFolder folder;
        std::mutex mutex;
        std::vector<std::function<void()>> queue;
        Net::WebCache::Options options;
        options.rootPath = folder / "WebCache";
        if (queued) {
            options.postToMain = [&](std::function<void()> action) {
                std::lock_guard lock(mutex);
                queue.push_back(std::move(action));
            };
        } else {
            options.deliveryBudget = std::chrono::microseconds(0);
        }
        Net::WebCache cache(options);
        int delivered = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < COVERS; ++i)
            cache.LoadTexture(server.Url("/covers/" + std::to_string(i) + ".jpg"),
                              [&](Net::TextureLoadJob& job) { delivered += job.GetData() ? 1 : 0; });
        constexpr auto FRAME = std::chrono::microseconds(16667);
        auto next = start;
        while (delivered < COVERS) {
            cache.Update(1.0f / 60);
            std::vector<std::function<void()>> run;
            {
                std::lock_guard lock(mutex);
                // Swapped out so the actions run unlocked: one that posts again would otherwise
                // lock a mutex its own thread holds.
                run.swap(queue);
            }
            for (auto& action : run) action();
            ++frames;
            // Counted from the last deadline, not from now, so a frame's work does not lengthen
            // the frame.
            next += FRAME;
            std::this_thread::sleep_until(next);
        }
        // Leaves out the set-up and includes the last frame's sleep: covers complete in the third
        // frame measure about 50 ms.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ThirtyCoversToTheLastDelivery)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_CutImage1024(benchmark::State& state) {
    auto source = Picture(1024, 7);
    const float radius = static_cast<float>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(Net::CutImage(*source, 300, 200, radius));
    // A 300:200 cut of the full width keeps 1024 * 200 / 300 = 683 rows, rounded, at 4 bytes a
    // pixel.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 683 * 4);
}
BENCHMARK(BM_CutImage1024)->Arg(0)->Arg(20)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
