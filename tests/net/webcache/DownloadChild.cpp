// Downloads the kill test's pieces and covers into a cache folder and cuts
// each cover, then exits 0; the test kills it somewhere on the way.
//
//   webcache_download_child ROOT BASE_URL

#include <chrono>
#include <cstdio>
#include <thread>

#include "net/webcache/WebCache.h"
#include "net/webcache/WebCacheSupport.h"
#include "storage/MiscHelper.h"
#include "toolkit/Log.h"

using namespace Lumavell;

// Queues everything at once, then runs the cache in a loop as a game's frames would. The exit code
// is 2 for wrong arguments and 1 when jobs are still open after 30 seconds.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: webcache_download_child ROOT BASE_URL\n");
        return 2;
    }
    Systemf::Log::SetEcho(false);
    Net::WebCache::Options options;
    options.rootPath = argv[1];
    const std::string base = argv[2];
    Net::WebCache cache(options);
    // Three jobs for each index: a piece, a cover and the cover's cut, so 24 for 8 files.
    int left = 3 * Testing::KILL_TEST_FILES;
    for (int i = 0; i < Testing::KILL_TEST_FILES; ++i) {
        const std::string hash = Net::MiscHelper::GetHexEncodedMd5Hash(std::string_view(Testing::KillTestMidi(i)));
        cache.LoadMidi(hash, base + "/m" + std::to_string(i), [&](Net::FileLoadJob&) { --left; });
        const std::string url = base + "/c" + std::to_string(i) + ".png";
        // `url` is captured by value because the callback runs after this loop pass has ended.
        cache.LoadTexture(url, [&, url](Net::TextureLoadJob& job) {
            --left;
            if (!job.GetData()) {
                // Without a cover no cut is requested, so its share is taken off here; otherwise
                // the loop below would run into its deadline.
                --left;
                return;
            }
            cache.CutTexture(Net::WebCache::GetLocalFileNameFromUrl(url), job.GetData(), 50, 30, 6,
                             [&](Net::TextureLoadJob&) { --left; });
        });
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (left > 0 && std::chrono::steady_clock::now() < end) {
        cache.Update(0.005f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return left == 0 ? 0 : 1;
}
