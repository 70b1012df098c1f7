// Kills a process in the middle of its downloads, again and again: the cache
// folder holds only complete, correct files (and, until the next start,
// temporaries, which the next start removes).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>

#include "net/webcache/CacheKey.h"
#include "net/webcache/CutImage.h"
#include "net/webcache/WebCache.h"
#include "net/webcache/WebCacheSupport.h"
#include "storage/MiscHelper.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "toolkit/AtomicFile.h"
#include "toolkit/FileRead.h"

namespace fs = std::filesystem;
using namespace Lumavell;

namespace {

// Replaces the forked copy with the download program. If that fails, the copy leaves through
// `_exit` with 127, which skips the exit handlers and buffered output it inherited from the test.
pid_t StartChild(const fs::path& root, const std::string& base) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(LUMAVELL_DOWNLOAD_CHILD, LUMAVELL_DOWNLOAD_CHILD, root.c_str(), base.c_str(), nullptr);
        ::_exit(127);
    }
    return pid;
}

// Returns the raw wait status. It is 0 only after a normal exit with code 0; a killed child gives
// another value.
int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(WebCacheKillTest, AGameKilledDuringDownloadsLeavesOnlyCompleteCorrectFiles) {
    Testing::TempFolder folder;
    Testing::LogCapture log;
    Testing::LoopbackHttpServer server;
    const fs::path root = folder / "WebCache";

    // Every name the cache may hold, with a check of its content.
    std::map<std::string, std::function<bool(const std::vector<std::uint8_t>&)>> expected;
    // The answers are sent in slow pieces so that kills land inside them: a MIDI of 3004 bytes
    // goes out in 7 chunks of up to 500 bytes, 20 ms apart.
    for (int i = 0; i < Testing::KILL_TEST_FILES; ++i) {
        const std::string midi = Testing::KillTestMidi(i), cover = Testing::KillTestCover(i);
        server.Set("/m" + std::to_string(i),
                   {.body = midi, .chunkSize = 500, .chunkDelay = std::chrono::milliseconds(20)});
        const std::string path = "/c" + std::to_string(i) + ".png";
        server.Set(path, {.body = cover, .chunkSize = 2000, .chunkDelay = std::chrono::milliseconds(15)});
        // Copies the wanted bytes into the check, since `midi` and `cover` end with each pass
        // while the checks are used until the end.
        auto same = [](std::string want) {
            return [want](const std::vector<std::uint8_t>& got) { return std::string(got.begin(), got.end()) == want; };
        };
        expected[Net::MiscHelper::GetHexEncodedMd5Hash(std::string_view(midi))] = same(midi);
        // The key comes from the whole address, port included, so one server has to serve every
        // round.
        const std::string coverKey = Net::CacheKeyFromUrl(server.Url(path));
        expected[coverKey] = same(cover);
        expected[Net::BuildCutKey(coverKey, 50, 30, 6)] = [](const std::vector<std::uint8_t>& got) {
            auto t = Engine::Texture::Decode(got, "cut");
            // Cutting 64x64 to 50:30 keeps the width and gives 64 * 30 / 50 = 38.4 rows, so 38.
            // Decoding the file also shows that the PNG is whole.
            return t->Width() == 64 && t->Height() == 38;
        };
    }

    // The seed is fixed, but a number is also drawn for each finished file, so the sequence of
    // delays still depends on how far the children got.
    std::mt19937 random(20261224);
    int complete = 0, temporaries = 0;
    for (int round = 0; round < 50; ++round) {
        pid_t child = StartChild(root, server.Base());
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(0, 500)(random)));
        ::kill(child, SIGKILL);
        // The child must be gone before the folder is read, or files could change during the
        // listing.
        Wait(child);
        // An early kill can come before the child has created the folder.
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::directory_iterator(root)) {
            const std::string name = entry.path().filename();
            if (Systemf::IsTemporaryFileName(name)) {
                ++temporaries;
                continue;
            }
            auto check = expected.find(name);
            // Stops the test here, because the next line uses the entry that was found.
            ASSERT_NE(check, expected.end()) << "round " << round << ": an unknown file " << name;
            EXPECT_TRUE(check->second(Systemf::ReadFileBytes(entry.path()))) << "round " << round << ": " << name;
            ++complete;
            // Half the finished files go again, so later rounds still download.
            if (random() % 2 == 0) fs::remove(entry.path());
        }
    }
    // The next start clears what the kills left half written.
    { Net::WebCache cache({.rootPath = root}); }
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_FALSE(Systemf::IsTemporaryFileName(entry.path().filename().string())) << entry.path();
    // And a run left alone finishes everything.
    EXPECT_EQ(Wait(StartChild(root, server.Base())), 0);
    // Names in a folder are unique and each one must be expected, so an equal count means that all
    // 24 files are there.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(root)) {
        auto check = expected.find(entry.path().filename());
        ASSERT_NE(check, expected.end()) << entry.path();
        EXPECT_TRUE(check->second(Systemf::ReadFileBytes(entry.path()))) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, expected.size());
    std::printf("kill test: %d complete files checked, %d temporaries seen\n", complete, temporaries);
}

}  // namespace
