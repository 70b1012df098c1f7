/*
 * Runs the web cache against a loopback HTTP server and a fresh folder, and checks what it
 * delivers, stores, logs and requests. A test sets the server's routes, opens the cache, asks for
 * files and then runs the cache by hand, since jobs start and callbacks are delivered only while
 * it is being run. Resetting the cache and opening it again over the same folder stands for a
 * restart: memory is gone and the files remain. Other tests check the keys, the address rewriting
 * and the image cutters that sit on top of the cache.
 */
#include "net/webcache/WebCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "net/webcache/CacheKey.h"
#include "net/webcache/RawImageCutter.h"
#include "net/webcache/WebCacheSupport.h"
#include "storage/MiscHelper.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "toolkit/AtomicFile.h"
#include "toolkit/FileRead.h"

namespace fs = std::filesystem;
using namespace Lumavell;
using namespace Lumavell::Net;
using Testing::LoopbackHttpServer;
using Testing::PngBytes;
using Testing::RunUntil;

namespace {

constexpr Engine::Color32 RED{255, 0, 0, 255};
constexpr Engine::Color32 BLUE{0, 0, 255, 255};

// `cache` is declared last and so is destroyed first, while the server, the log capture and the
// folder it works with still exist.
class WebCacheTest : public ::testing::Test {
protected:
    WebCache::Options Defaults() {
        WebCache::Options o;
        o.rootPath = folder / "WebCache";
        // A server that falls silent is given up after a second, well inside the 10 seconds
        // RunUntil waits by default.
        o.http.stallTimeout = std::chrono::milliseconds(1000);
        return o;
    }
    WebCache& Open(WebCache::Options o) {
        // The new cache is built before the old one is destroyed. A test that wants a restart over
        // the same folder therefore resets `cache` first, so that two caches never share it.
        cache = std::make_unique<WebCache>(std::move(o));
        return *cache;
    }
    WebCache& Open() { return Open(Defaults()); }

    // The texture a request delivers (null when it failed), with its error.
    std::shared_ptr<Engine::Texture> FetchTexture(const std::string& url, std::string* error = nullptr) {
        bool done = false;
        std::shared_ptr<Engine::Texture> texture;
        cache->LoadTexture(url, [&](TextureLoadJob& job) {
            done = true;
            texture = job.GetData();
            if (error) *error = job.Error();
        });
        // Runs the cache until the callback has come. The callback writes to this function's local
        // variables, so the function has to stay until then.
        EXPECT_TRUE(RunUntil(*cache, [&] { return done; }));
        return texture;
    }
    std::vector<std::string> CachedFiles() const {
        std::vector<std::string> names;
        // The order of a directory listing is unspecified, so tests that expect several files sort
        // the names or just count them.
        for (const auto& entry : fs::directory_iterator(folder / "WebCache")) names.push_back(entry.path().filename());
        return names;
    }

    Testing::TempFolder folder;
    Testing::LogCapture log;
    LoopbackHttpServer server;
    std::unique_ptr<WebCache> cache;
};

TEST_F(WebCacheTest, ACoverIsDownloadedOnceThenServedFromMemoryAndAfterARestartFromItsFile) {
    server.Set("/covers/a.png", {.body = PngBytes(8, 4, RED)});
    const std::string url = server.Url("/covers/a.png");
    Open();
    auto texture = FetchTexture(url);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Width(), 8);
    EXPECT_EQ(texture->GetPixel(0, 0), RED);
    const std::string key = MiscHelper::GetHexEncodedMd5Hash(url) + ".png";
    EXPECT_EQ(CachedFiles(), std::vector<std::string>{key});
    EXPECT_TRUE(cache->CheckUrlFileExists(url));

    // Compares the pointers, not the pixels: the second request must hand out the very same
    // texture object.
    EXPECT_EQ(FetchTexture(url), texture);  // the same texture, from memory
    // Drops the textures held in memory, so the next fetch has only the file to work from. The
    // request count at the end shows that the server was asked once for all three fetches.
    cache.reset();
    Open();
    auto again = FetchTexture(url);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetPixel(7, 3), RED);
    EXPECT_EQ(server.Requests("/covers/a.png"), 1);
}

// Both pictures would collide under `cover.png`. The colours show that neither address got the
// other's picture, and the file count that both were stored.
TEST_F(WebCacheTest, TwoAddressesWithTheSameFileNameAreTwoFiles) {
    server.Set("/one/cover.png", {.body = PngBytes(2, 2, RED)});
    server.Set("/two/cover.png", {.body = PngBytes(2, 2, BLUE)});
    Open();
    auto one = FetchTexture(server.Url("/one/cover.png"));
    auto two = FetchTexture(server.Url("/two/cover.png"));
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->GetPixel(0, 0), RED);
    EXPECT_EQ(two->GetPixel(0, 0), BLUE);
    EXPECT_EQ(CachedFiles().size(), 2u);
}

TEST_F(WebCacheTest, KeysFromAddressesHashTheWholeAddressAndKeepItsExtension) {
    const std::string md5 = MiscHelper::GetHexEncodedMd5Hash(std::string_view("https://h.example/a/b.JPG?x=1.png"));
    // The hash covers the query too, but the extension is taken from the path alone and put in
    // lower case: `.JPG` gives `.jpg`, and the `.png` inside the query is ignored.
    EXPECT_EQ(CacheKeyFromUrl("https://h.example/a/b.JPG?x=1.png"), md5 + ".jpg");
    struct Case {
        const char* url;
        const char* extension;
    } cases[] = {
        {"https://h.example/cover.jpeg#part.png", ".jpeg"},
        {"https://h.example", ""},                 // the host's ".example" is no extension
        {"https://h.example/dir.d/file", ""},      // nor a folder's
        {"https://h.example/x.tar%2F..%2Fy", ""},  // nor anything but letters and digits
        {"https://h.example/.hidden", ""},
        {"https://h.example/a.verylongext", ""},
    };
    for (const Case& c : cases) {
        std::string key = CacheKeyFromUrl(c.url);
        // An MD5 in hex has 32 characters, so whatever follows them is the extension.
        EXPECT_EQ(key.substr(32), c.extension) << c.url;
        EXPECT_TRUE(IsPlainFileName(key)) << c.url;
    }
    // A key becomes a file name in the cache folder, so separators of either kind, the two dot
    // names, control characters and an empty name must not pass.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "a\nb"}) EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

// One answer the cache has to reject. `midi` decides whether it is requested as a MIDI, whose
// bytes must match a hash, or as a texture.
struct FaultCase {
    const char* name;
    LoopbackHttpServer::Route route;
    bool midi;
    const char* error;  // part of the job's error text
};

TEST_F(WebCacheTest, EveryBadAnswerFailsItsJobAndLeavesNoFile) {
    const std::string good = PngBytes(4, 4, RED);
    const std::string midiBytes = "MThd not really";
    const std::string midiHash = MiscHelper::GetHexEncodedMd5Hash(std::string_view(midiBytes));
    // The stalling route waits 60 seconds between chunks, so it ends through the fixture's stall
    // timeout of one second. The wrong MIDI is one byte longer than the text that was hashed,
    // which is enough to change its hash.
    const FaultCase cases[] = {
        {"missing", {.status = 404, .body = good}, false, "HTTP 404"},
        {"server-error", {.status = 503, .body = good}, false, "HTTP 503"},
        {"no-content", {.status = 204}, false, "no image data"},
        {"truncated", {.body = good, .cutAfter = good.size() / 2}, false, ""},
        {"not-a-picture", {.body = "<html>hello</html>"}, false, "not a PNG or JPEG"},
        {"stalls", {.body = good, .chunkSize = 8, .chunkDelay = std::chrono::milliseconds(60000)}, false, ""},
        {"to-ftp", {.status = 302, .location = "ftp://127.0.0.1/x.png"}, false, ""},
        {"to-file", {.status = 302, .location = "file:///etc/hostname"}, false, ""},
        {"wrong-midi", {.body = midiBytes + "!"}, true, "do not hash"},
    };
    Open();
    // Filled in the order of `cases`, so that an index fits both, with the refused file address
    // added as the last entry. The jobs are kept because their error texts are read after
    // delivery.
    std::vector<std::shared_ptr<ILoadJob>> jobs;
    int calls = 0;
    for (const FaultCase& c : cases) {
        const std::string path = std::string("/") + c.name;
        server.Set(path, c.route);
        if (c.midi) {
            jobs.push_back(cache->LoadMidi(midiHash, server.Url(path), [&](FileLoadJob& job) {
                ++calls;
                EXPECT_FALSE(job.GetData());
            }));
        } else {
            jobs.push_back(cache->LoadTexture(server.Url(path), [&](TextureLoadJob& job) {
                ++calls;
                EXPECT_FALSE(job.GetData());
            }));
        }
    }
    jobs.push_back(cache->LoadTexture("file:///etc/hostname", [&](TextureLoadJob&) { ++calls; }));
    // The streamed function runs only when the wait fails, and names the cases that are still
    // open.
    ASSERT_TRUE(RunUntil(*cache, [&] { return calls == static_cast<int>(jobs.size()); })) << [&] {
        std::string open;
        for (std::size_t i = 0; i < std::size(cases); ++i)
            if (!jobs[i]->IsFinished()) open += std::string(cases[i].name) + " ";
        return open;
    }();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_NE(jobs[i]->Error(), "") << cases[i].name;
        EXPECT_NE(jobs[i]->Error().find(cases[i].error), std::string::npos)
            << cases[i].name << ": " << jobs[i]->Error();
    }
    EXPECT_NE(jobs.back()->Error().find("only http and https"), std::string::npos);
    // One request for each of the nine cases also means that nothing was retried and that the
    // redirects to other schemes led to no further request.
    EXPECT_EQ(server.TotalRequests(), static_cast<int>(std::size(cases)));  // the file address never went out
    EXPECT_EQ(CachedFiles(), std::vector<std::string>{});
    // A bad answer from a server is an expected event: it fails its job but must not be logged as
    // an error.
    EXPECT_EQ(log.Lines(Systemf::LogLevel::Error), std::vector<std::string>{});
}

TEST_F(WebCacheTest, ARedirectWithinTheWebIsFollowed) {
    server.Set("/old.png", {.status = 301, .location = server.Url("/new.png")});
    server.Set("/new.png", {.body = PngBytes(3, 3, BLUE)});
    Open();
    // The old address has no picture of its own, so a blue pixel can only come from the target of
    // the redirect.
    auto texture = FetchTexture(server.Url("/old.png"));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetPixel(1, 1), BLUE);
}

TEST_F(WebCacheTest, AMidiIsKeptUnderItsHashOnlyWhenItsBytesMatch) {
    const std::string bytes = "MThd\0\0\0\6\0\0\0\1\0\x60 and the rest";
    const std::string hash = MiscHelper::GetHexEncodedMd5Hash(std::string_view(bytes));
    server.Set("/midi/" + hash + ".mid", {.body = bytes});
    Open();
    std::optional<fs::path> stored;
    bool done = false;
    cache->LoadMidi(hash, server.Url("/midi/" + hash + ".mid"), [&](FileLoadJob& job) {
        stored = job.GetData();
        done = true;
    });
    ASSERT_TRUE(RunUntil(*cache, [&] { return done; }));
    ASSERT_TRUE(stored);
    // A MIDI is stored under its bare hash, without an extension and whatever the address was.
    EXPECT_EQ(*stored, folder / "WebCache" / hash);
    EXPECT_EQ(Systemf::ReadFileText(*stored), bytes);

    // Keys from the service must be plain names and MIDI keys hashes.
    bool refused = false;
    for (const char* key : {"../escape", "NOT-A-HASH"}) {
        auto job = cache->LoadMidi(key, server.Url("/x"), [&](FileLoadJob& j) { refused = !j.GetData(); });
        // A job can be finished before its callback has been delivered, so the wait also asks that
        // the key is no longer pending.
        ASSERT_TRUE(RunUntil(*cache, [&] { return job->IsFinished() && !cache->IsJobPending(key); }));
        EXPECT_TRUE(refused) << key;
    }
    // Joined to the cache folder, `../escape` would end up here, one level above it.
    EXPECT_FALSE(fs::exists(folder / "escape"));
}

TEST_F(WebCacheTest, ADamagedFileInTheCacheIsRemovedAndFetchedAgain) {
    const std::string bytes = "MThd a piece";
    const std::string hash = MiscHelper::GetHexEncodedMd5Hash(std::string_view(bytes));
    server.Set("/m", {.body = bytes});
    server.Set("/c.png", {.body = PngBytes(5, 5, RED)});
    fs::create_directories(folder / "WebCache");
    const std::string coverKey = CacheKeyFromUrl(server.Url("/c.png"));
    // The piece lacks its last byte and so fails the hash. The cover begins with a proper PNG
    // signature, so looking at the first bytes isn't enough to find the damage.
    Systemf::WriteFileAtomically(folder / "WebCache" / hash, std::string_view("MThd a piec"));
    Systemf::WriteFileAtomically(folder / "WebCache" / coverKey, std::string_view("\x89PNG\r\n\x1a\n broken"));
    Open();
    bool midiDone = false;
    cache->LoadMidi(hash, server.Url("/m"), [&](FileLoadJob& job) { midiDone = job.GetData().has_value(); });
    auto cover = FetchTexture(server.Url("/c.png"));
    ASSERT_TRUE(RunUntil(*cache, [&] { return midiDone; }));
    ASSERT_TRUE(cover);
    EXPECT_EQ(Systemf::ReadFileText(folder / "WebCache" / hash), bytes);
    // One request each: the damaged files were not delivered, and a single download replaced each
    // of them.
    EXPECT_EQ(server.Requests("/m"), 1);
    EXPECT_EQ(server.Requests("/c.png"), 1);
    EXPECT_TRUE(log.Contains("is damaged"));
}

TEST_F(WebCacheTest, ASecondRequestForAPendingKeyJoinsItsJobAndBothCallbacksRunInOrder) {
    server.Set("/p.png", {.body = PngBytes(2, 2, RED), .chunkSize = 16, .chunkDelay = std::chrono::milliseconds(5)});
    server.Set("/t.txt", {.body = "text", .chunkDelay = std::chrono::milliseconds(5)});
    Open();
    std::vector<std::string> order;
    auto first = cache->LoadTexture(server.Url("/p.png"), [&](TextureLoadJob&) { order.push_back("first"); });
    auto second = cache->LoadTexture(server.Url("/p.png"), [&](TextureLoadJob&) { order.push_back("second"); });
    // Both requests return the same job, which is why the server sees one request for two
    // callbacks.
    EXPECT_EQ(first, second);
    // Raw and text requests keep the second callback too.
    cache->LoadNull(server.Url("/t.txt"), [&](FileLoadJob&) { order.push_back("raw 1"); });
    cache->LoadNull(server.Url("/t.txt"), [&](FileLoadJob&) { order.push_back("raw 2"); });
    ASSERT_TRUE(RunUntil(*cache, [&] { return order.size() == 4; }));
    // Order is required only within each pair. Whether the picture or the text finishes first is
    // left open, as the two downloads are independent.
    EXPECT_LT(std::find(order.begin(), order.end(), "first"), std::find(order.begin(), order.end(), "second"));
    EXPECT_LT(std::find(order.begin(), order.end(), "raw 1"), std::find(order.begin(), order.end(), "raw 2"));
    EXPECT_EQ(server.Requests("/p.png"), 1);
    EXPECT_EQ(server.Requests("/t.txt"), 1);
}

TEST_F(WebCacheTest, SixRequestsInOneFrameStartNewestFirstFourAtATime) {
    std::vector<std::string> keys;
    Open();
    int done = 0;
    for (int i = 1; i <= 6; ++i) {
        const std::string path = "/slow" + std::to_string(i) + ".png";
        // Small chunks with a delay keep the downloads running long enough for the active list to
        // be looked at.
        server.Set(path, {.body = PngBytes(2, 2, RED), .chunkSize = 10, .chunkDelay = std::chrono::milliseconds(40)});
        keys.push_back(cache->LoadTexture(server.Url(path), [&](TextureLoadJob&) { ++done; })->GetKey());
    }
    // A request only queues its job; the first CheckJobs starts the downloads. That is why the
    // last of the six can still go first.
    EXPECT_EQ(cache->ActiveDownloads(), std::vector<std::string>{});
    cache->CheckJobs();
    // Requests 6, 5, 4 and 3, in the order they were started. The two oldest wait for a free
    // place.
    EXPECT_EQ(cache->ActiveDownloads(), (std::vector<std::string>{keys[5], keys[4], keys[3], keys[2]}));
    ASSERT_TRUE(RunUntil(*cache, [&] { return cache->ActiveDownloads().size() < 4 || done > 0; }));
    // Request 2 is the newer of the two left over, so it takes the first free place. It may come
    // and go between two looks, hence the second way out once all six are done.
    ASSERT_TRUE(RunUntil(*cache, [&] {
        auto active = cache->ActiveDownloads();
        return std::find(active.begin(), active.end(), keys[1]) != active.end() || done == 6;
    }));
    ASSERT_TRUE(RunUntil(*cache, [&] { return done == 6; }));
}

TEST_F(WebCacheTest, FinishedJobsAreDeliveredOnePerCheckWithoutABudgetAndTogetherWithOne) {
    for (int i = 0; i < 3; ++i) server.Set("/d" + std::to_string(i) + ".png", {.body = PngBytes(1, 1, RED)});
    // With a budget of 0 each check delivers one job; with 100 ms all three fit into the first
    // check.
    for (auto budget : {std::chrono::microseconds(0), std::chrono::microseconds(100000)}) {
        auto options = Defaults();
        options.deliveryBudget = budget;
        Open(options);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(FetchTexture(server.Url("/d" + std::to_string(i) + ".png")));
        // From memory now: all three finish at once, and a fourth is aborted.
        std::vector<int> delivered;
        for (int i = 0; i < 3; ++i)
            cache->LoadTexture(server.Url("/d" + std::to_string(i) + ".png"),
                               [&delivered, i](TextureLoadJob&) { delivered.push_back(i); });
        auto aborted = cache->LoadTexture(server.Url("/d0.png"), [&](TextureLoadJob&) { delivered.push_back(-1); });
        // Aborting drops both callbacks that had joined this job, the one adding 0 and the one
        // adding -1. The request after it makes a new job, which queues behind 1 and 2, so the
        // delivered order is 1, 2, 0.
        aborted->Abort();  // the same job as the first: abort it, then ask again
        cache->LoadTexture(server.Url("/d0.png"), [&](TextureLoadJob&) { delivered.push_back(0); });
        std::vector<std::size_t> perCheck;
        for (int check = 0; check < 3; ++check) {
            cache->CheckJobs();
            // A running total, not the number per check: 1, 2, 3 means one delivery each time, and
            // 3, 3, 3 means all of them in the first check.
            perCheck.push_back(delivered.size());
        }
        if (budget.count() == 0) {
            EXPECT_EQ(perCheck, (std::vector<std::size_t>{1, 2, 3}));
            EXPECT_TRUE(log.Contains("Job finish 1 abort 1"));
        } else {
            EXPECT_EQ(perCheck, (std::vector<std::size_t>{3, 3, 3}));
            EXPECT_TRUE(log.Contains("Job finish 3 abort 1"));
        }
        EXPECT_EQ(delivered, (std::vector<int>{1, 2, 0}));
        // Closed before the next budget is tried, so that the next cache isn't opened over a
        // folder still in use.
        cache.reset();
    }
}

TEST_F(WebCacheTest, ResultsPostedToTheMainThreadArriveWithoutWaitingForTheNextCheck) {
    server.Set("/q.png", {.body = PngBytes(6, 6, BLUE)});
    std::mutex mutex;
    std::vector<std::function<void()>> queue;
    auto options = Defaults();
    options.postToMain = [&](std::function<void()> action) {
        // The cache may post from another thread while the test takes the queue, so both sides
        // lock.
        std::lock_guard lock(mutex);
        queue.push_back(std::move(action));
    };
    Open(options);
    bool done = false;
    cache->LoadTexture(server.Url("/q.png"), [&](TextureLoadJob& job) { done = job.GetData() != nullptr; });
    cache->CheckJobs();  // starts the download; from here on only frames pump and run the queue
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // This loop never calls CheckJobs, so the result can reach the callback only through the
    // posted actions.
    while (!done && std::chrono::steady_clock::now() < end) {
        cache->Pump();
        std::vector<std::function<void()>> run;
        {
            std::lock_guard lock(mutex);
            // Takes the whole queue under the lock and runs it after the lock is released. An
            // action that posts another one would otherwise lock the same mutex twice and hang.
            run.swap(queue);
        }
        for (auto& action : run) action();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(done);
}

TEST_F(WebCacheTest, TheRegionalEndpointSendsStorageDownloadsToTheRegionalHost) {
    struct Case {
        const char* url;
        int endpoint;
        const char* expected;
    } cases[] = {
        {"https://storage.example/covers/a.png", 1, "https://asia.example/covers/a.png"},
        {"https://bucket.example/store/midi/x.mid", 1, "https://asia.example/midi/x.mid"},
        {"https://storage.example/covers/a.png", 0, "https://storage.example/covers/a.png"},
        {"https://storage.example.evil/a.png", 1, "https://storage.example.evil/a.png"},
        {"https://bucket.example/storeroom/a.png", 1, "https://bucket.example/storeroom/a.png"},
        {"https://other.example/a.png", 1, "https://other.example/a.png"},
    };
    // A match has to end at a boundary: `storage.example.evil` and `/storeroom` begin like a
    // configured address but stay as they are. For the bucket, the `/store` part goes with the
    // host, so `/store/midi/x.mid` becomes `/midi/x.mid`.
    const StorageHosts hosts{"https://storage.example", "https://bucket.example/store", "https://asia.example"};
    for (const Case& c : cases) EXPECT_EQ(RewriteStorageAddress(c.url, hosts, c.endpoint), c.expected) << c.url;

    server.Set("/covers/r.png", {.body = PngBytes(2, 2, RED)});
    auto options = Defaults();
    // The `.invalid` domain is reserved and never resolves, so the picture can arrive only if the
    // address was rewritten to the loopback server.
    options.hosts = {"http://storage.invalid", "", server.Base()};
    options.networkEndpoint = [] { return 1; };
    Open(options);
    EXPECT_TRUE(FetchTexture("http://storage.invalid/covers/r.png"));
    EXPECT_EQ(server.Requests("/covers/r.png"), 1);
    EXPECT_TRUE(log.Contains("http://storage.invalid/covers/r.png to " + server.Url("/covers/r.png")));
}

TEST_F(WebCacheTest, TheSizeLimitEvictsTheLeastRecentlyUsedFilesButNeverKeptOrBusyOnes) {
    const fs::path root = folder / "WebCache";
    fs::create_directories(root);
    const auto now = fs::file_time_type::clock::now();
    // Four old files of 100 bytes, oldest first; "kept" is the oldest of all.
    const char* names[] = {"kept", "old1", "old2", "old3"};
    for (int i = 0; i < 4; ++i) {
        Systemf::WriteFileAtomically(root / names[i], std::string(100, 'x'));
        // The ages are 10, 9, 8 and 7 hours, so by age alone `kept` would be the first to go.
        fs::last_write_time(root / names[i], now - std::chrono::hours(10 - i));
    }
    Systemf::WriteFileAtomically(root / ".old1.tmp-left-by-a-kill", std::string_view("half"));
    auto options = Defaults();
    // The four files take 400 bytes. Removing old1 leaves 300, still too much, and removing old2
    // leaves 200, so old3 survives.
    options.sizeLimit = 250;
    options.keep = [](const std::string& key) { return key == "kept"; };
    server.Set("/n.png", {.body = PngBytes(1, 1, RED)});
    // Opening alone already applies the limit and clears the temporary; no check has run when the
    // files are listed.
    Open(options);
    auto files = CachedFiles();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"kept", "old3"}));  // old1 and old2 went, and the temporary
    EXPECT_EQ(cache->CachedBytes(), 200u);

    // A download pushes it over again: the oldest unkept file goes, the new one stays.
    ASSERT_TRUE(FetchTexture(server.Url("/n.png")));
    // The folder held 200 bytes and even the smallest PNG takes more than 50, so the limit of 250
    // is passed again. `kept` is protected, which leaves old3 to go.
    cache->CheckJobs();
    files = CachedFiles();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{CacheKeyFromUrl(server.Url("/n.png")), "kept"}));
}

TEST_F(WebCacheTest, CutTexturesAreMadeOnceAndKeptAsPng) {
    auto source = std::make_shared<Engine::Texture>(100, 100, RED);
    Open();
    std::shared_ptr<Engine::Texture> cut;
    auto job = cache->CutTexture("cover.jpg", source, 99.9f, 50.5f, 8.9f,
                                 [&](TextureLoadJob& j) { cut = j.GetData(); });
    // The key cuts the numbers off, but the cut itself uses them whole: 100 * 50.5 / 99.9 is
    // 50.55, so the picture has 51 rows although the key says 50.
    EXPECT_EQ(job->GetKey(), "cover.jpg-cut99x50-8.png");
    ASSERT_TRUE(RunUntil(*cache, [&] { return cut != nullptr; }));
    EXPECT_EQ(cut->Width(), 100);
    EXPECT_EQ(cut->Height(), 51);
    EXPECT_EQ(cut->GetPixel(0, 0).a, 0);
    EXPECT_EQ(cut->GetPixel(50, 25), RED);
    ASSERT_TRUE(fs::exists(folder / "WebCache" / "cover.jpg-cut99x50-8.png"));

    // A new cache has nothing in memory. PNG is lossless, so the cut must come back with exactly
    // the same pixels after the restart.
    cache.reset();
    Open();
    std::shared_ptr<Engine::Texture> fromFile;
    cache->CutTexture("cover.jpg", source, 99.9f, 50.5f, 8.9f, [&](TextureLoadJob& j) { fromFile = j.GetData(); });
    ASSERT_TRUE(RunUntil(*cache, [&] { return fromFile != nullptr; }));
    EXPECT_EQ(std::vector(fromFile->Pixels().begin(), fromFile->Pixels().end()),
              std::vector(cut->Pixels().begin(), cut->Pixels().end()));
}

TEST_F(WebCacheTest, GetDataBeforeTheJobFinishesThrows) {
    server.Set("/late.png", {.body = PngBytes(1, 1, RED), .chunkDelay = std::chrono::milliseconds(50)});
    Open();
    // Nothing runs the cache after this line, so the job is still waiting when its data is asked
    // for. The callback is left empty.
    auto job = cache->LoadTexture(server.Url("/late.png"), {});
    // EXPECT_THROW checks only the type of the exception. The inner handler compares its text and
    // then throws it on, so that the macro still sees it.
    EXPECT_THROW(
        {
            try {
                job->GetData();
            } catch (const std::logic_error& e) {
                EXPECT_STREQ(e.what(), "Job not finished!");
                throw;
            }
        },
        std::logic_error);
}

TEST_F(WebCacheTest, ImageCuttersShowTheirCutAndOneLeavingDoesNotTakeTheOthersAway) {
    Open();
    auto source = std::make_shared<Engine::Texture>(40, 40, BLUE);
    Engine::Node root("Root");
    Engine::Node& a = root.AddChild("A");
    Engine::Node& b = root.AddChild("B");
    a.AddImage();
    b.AddImage();
    // Held by pointer so that it can be destroyed in the middle of the test, while its node and
    // the second cutter live on.
    auto cutterA = std::make_unique<RawImageCutter>(a, *cache);
    RawImageCutter cutterB(b, *cache);
    for (RawImageCutter* c : {cutterA.get(), &cutterB}) {
        // The size gives the shape, not the resolution: 20:10 cut from a 40x40 source makes a
        // 40x20 texture.
        c->size = {20, 10};
        c->borderRadius = 2;
    }
    cutterA->Cut("k", source);
    cutterB.Cut("k", source);  // the same cut: one job
    EXPECT_EQ(cutterA->cutJob, cutterB.cutJob);
    // Leaving must withdraw only this cutter's interest in the shared job. The second node still
    // gets its picture, and the first node's image stays without one.
    cutterA.reset();  // a row recycled before its cover came
    ASSERT_TRUE(RunUntil(*cache, [&] { return b.image->texture != nullptr; }));
    EXPECT_EQ(b.image->texture->Width(), 40);
    EXPECT_EQ(b.image->texture->Height(), 20);
    EXPECT_EQ(a.image->texture, nullptr);

    // Its size is left at the default, which counts as zero: the cut is refused with a log line
    // before any job is made.
    RawImageCutter zero(a, *cache);
    zero.Cut("k", source);
    EXPECT_TRUE(log.Contains("Cutter exit, size 0"));
    EXPECT_EQ(zero.cutJob, nullptr);
}

}  // namespace
