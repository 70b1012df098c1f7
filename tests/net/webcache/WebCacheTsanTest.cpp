// The web cache's workers decode and write while the main thread pumps,
// delivers, aborts and finally destroys the cache with work still running.

#include <gtest/gtest.h>

#include <mutex>

#include "net/webcache/WebCache.h"
#include "net/webcache/WebCacheSupport.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"

using namespace Lumavell;

namespace {

TEST(WebCacheTsanTest, WorkersHandResultsToTheMainThreadThroughItsQueue) {
    Testing::TempFolder folder;
    Testing::LogCapture log;
    Testing::LoopbackHttpServer server;
    for (int i = 0; i < 24; ++i) server.Set("/c" + std::to_string(i) + ".png", {.body = Testing::KillTestCover(i)});

    std::mutex mutex;
    std::vector<std::function<void()>> queue;
    Net::WebCache::Options options;
    options.rootPath = folder / "WebCache";
    options.workerThreads = 3;
    options.postToMain = [&](std::function<void()> action) {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(action));
    };
    auto runQueue = [&] {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard lock(mutex);
            run.swap(queue);
        }
        for (auto& action : run) action();
    };

    for (int pass = 0; pass < 2; ++pass) {
        auto cache = std::make_unique<Net::WebCache>(options);
        int delivered = 0;
        std::vector<std::shared_ptr<Net::TextureLoadJob>> jobs;
        for (int i = 0; i < 24; ++i) {
            jobs.push_back(
                cache->LoadTexture(server.Url("/c" + std::to_string(i) + ".png"), [&](Net::TextureLoadJob& job) {
                    ++delivered;
                    if (job.GetData()) {
                        cache->CutTexture(job.GetKey(), job.GetData(), 30, 20, 4, {});
                    }
                }));
        }
        for (int i = 0; i < 24; i += 5) jobs[i]->Abort();
        // The second pass ends while decodes and cuts are still running.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(pass == 0 ? 10000 : 30);
        while (std::chrono::steady_clock::now() < end && (pass == 1 || delivered < 19)) {
            cache->Update(0.01f);
            runQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (pass == 0) EXPECT_EQ(delivered, 19);
        cache.reset();
        runQueue();  // messages of a cache that has gone do nothing
    }
}

}  // namespace
