// What the game fetches from the real service, end to end over loopback: the
// web cache downloads a catalogue MIDI over HTTPS trusting the service's
// development certificate and keeps it only when its bytes hash to its name,
// and the translation service gets the service's translation of an interface
// text from the imported table, and the text as written for one the table
// does not hold.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "../net/webcache/WebCacheSupport.h"
#include "ServerProcess.h"
#include "net/ServiceConnection.h"
#include "net/TranslationService.h"
#include "net/webcache/WebCache.h"
#include "storage/MiscHelper.h"
#include "support/TempFolder.h"
#include "toolkit/AtomicFile.h"
#include "toolkit/FileRead.h"
#include "toolkit/Log.h"

using namespace Lumavell;
using namespace Lumavell::Net;
using Lumavell::Net::Testing::ServerProcess;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string PIECE = std::string(LUMAVELL_SOURCE_DIR) + "/resources/midi/test-piece.mid";
const std::string SERVER = LUMAVELL_SERVER_PROGRAM;

int RunCommand(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    const int status = ::pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ServiceContent : public ::testing::Test {
protected:
    void SetUp() override {
        Systemf::Log::SetEcho(false);
        db = (temp / "service.db").string();
        ASSERT_EQ(RunCommand("printf 'correct horse\\n' | " + SERVER + " user add ann --db " + db), 0);
        std::string printed;
        ASSERT_EQ(RunCommand(SERVER + " add-midi " + PIECE + " --name 'Test piece' --db " + db, &printed), 0)
            << printed;
        Systemf::WriteFileAtomically(
            temp / "table.json",
            R"json([{"src": "Paused", "lang": "de", "ns": "ui.app", "text": "Angehalten (Dienst)"}])json");
        ASSERT_EQ(
            RunCommand(SERVER + " translations import " + (temp / "table.json").string() + " --db " + db, &printed), 0)
            << printed;
        service.emplace(SERVER, temp.path());
        service->Start();
    }

    Lumavell::Testing::TempFolder temp;
    std::string db;
    std::optional<ServerProcess> service;
};

TEST_F(ServiceContent, TheWebCacheDownloadsACatalogueMidiOverHttpsAndKeepsItOnlyUnderItsHash) {
    const std::string bytes = Systemf::ReadFileText(PIECE);
    const std::string hash = MiscHelper::GetHexEncodedMd5Hash(std::string_view(bytes));
    const std::string base = "https://localhost:" + std::to_string(service->Port());

    WebCache::Options options;
    options.rootPath = temp / "WebCache";
    options.http.caFile = service->Certificate().string();
    WebCache cache(options);
    std::optional<fs::path> stored;
    std::string error;
    bool done = false;
    cache.LoadMidi(hash, base + "/midi/" + hash + ".mid", [&](FileLoadJob& job) {
        stored = job.GetData();
        error = job.Error();
        done = true;
    });
    ASSERT_TRUE(Lumavell::Testing::RunUntil(
        cache, [&] { return done; }, 30s));
    ASSERT_TRUE(stored) << error;
    EXPECT_EQ(Systemf::ReadFileText(*stored), bytes);

    // Another MIDI's address under this name: the bytes do not match the
    // hash, so nothing is kept.
    const std::string other = std::string(32, 'a');
    std::string otherError;
    bool otherDone = false;
    std::optional<fs::path> otherStored;
    cache.LoadMidi(other, base + "/midi/" + hash + ".mid", [&](FileLoadJob& job) {
        otherStored = job.GetData();
        otherError = job.Error();
        otherDone = true;
    });
    ASSERT_TRUE(Lumavell::Testing::RunUntil(
        cache, [&] { return otherDone; }, 30s));
    EXPECT_FALSE(otherStored);
    EXPECT_FALSE(otherError.empty());
    EXPECT_FALSE(fs::exists(temp / "WebCache" / other));

    // Without the development certificate the download is refused.
    WebCache::Options untrusting;
    untrusting.rootPath = temp / "Untrusting";
    WebCache strict(untrusting);
    bool strictDone = false;
    std::optional<fs::path> strictStored;
    strict.LoadMidi(hash, base + "/midi/" + hash + ".mid", [&](FileLoadJob& job) {
        strictStored = job.GetData();
        strictDone = true;
    });
    ASSERT_TRUE(Lumavell::Testing::RunUntil(
        strict, [&] { return strictDone; }, 30s));
    EXPECT_FALSE(strictStored);
}

TEST_F(ServiceContent, TranslationsComeFromTheServicesTableAndUnknownTextsComeBackAsWritten) {
    // Declared before the connection and the service: answers may come on
    // the connection's thread until both have gone.
    std::mutex mutex;
    std::optional<std::string> known, unknown;
    WssTransport::Options transport;
    transport.endpoint = ParseServiceUrl("wss://localhost:" + std::to_string(service->Port()) + "/websocket", "test");
    transport.caFile = service->Certificate();
    NetManager::Options options;
    options.identity = [] { return NetManager::Identity{"ann", "correct horse", "device-1"}; };
    ServiceConnection connection(transport, options);
    TranslationService translations;
    translations.Init(connection.Net(), temp / "game");
    translations.SetLang("de");
    connection.Start();
    // Offline, a text is shown as written without asking: wait for the link.
    for (auto until = std::chrono::steady_clock::now() + 30s;
         !connection.Net().Available() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(connection.Net().Available());

    auto ask = [&](const std::string& src, std::optional<std::string>& into) {
        translations.Translate(src, TranslationService::UI_APP, [&](std::string text) {
            std::lock_guard lock(mutex);
            into = std::move(text);
        });
    };
    ask("Paused", known);
    ask("A text nobody translated", unknown);
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
        {
            std::lock_guard lock(mutex);
            if (known && unknown) break;
        }
        std::this_thread::sleep_for(10ms);
    }
    std::lock_guard lock(mutex);
    ASSERT_TRUE(known && unknown);
    EXPECT_EQ(*known, "Angehalten (Dienst)");
    EXPECT_EQ(*unknown, "A text nobody translated");
    // Both answers are kept: asked again, the translation is there at once.
    EXPECT_EQ(translations.Translate("Paused", TranslationService::UI_APP), "Angehalten (Dienst)");
}

}  // namespace
