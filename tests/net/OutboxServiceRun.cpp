// The outbox against the real service, end to end over loopback wss: plays
// the game makes while the service is down reach it after it starts, each
// stored once, also when one is sent again after the service was killed
// between storing it and the game hearing so.
//
// The game programs make the plays (headless, nobody touching: every block a
// miss, a trial the service's chart check accepts). A headless game has no
// keyring for the password, so the run that sends them is this test's own
// connection, logged in as the player, over the same outbox folder.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ServerProcess.h"
#include "TestMainQueue.h"
#include "net/ServiceCalls.h"
#include "net/ServiceConnection.h"
#include "net/TrialOutbox.h"
#include "storage/MiscHelper.h"
#include "support/TempFolder.h"
#include "toolkit/AtomicFile.h"
#include "toolkit/FileRead.h"
#include "toolkit/Log.h"

using namespace Lumavell::Net;
using Lumavell::Net::Testing::ServerProcess;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string PIECE = std::string(LUMAVELL_SOURCE_DIR) + "/resources/midi/test-piece.mid";

// Runs a command line; its exit code and what it printed.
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

using Lumavell::Net::Testing::MainQueue;

}  // namespace

TEST(OutboxService, PlaysMadeWhileTheServiceIsDownReachItOnceAfterItStarts) {
    Lumavell::Testing::TempFolder temp;
    const fs::path db = temp / "service.db";
    const std::string server = LUMAVELL_SERVER_PROGRAM;
    ASSERT_EQ(RunCommand("printf 'correct horse\\n' | " + server + " user add ann --db " + db.string()), 0);
    std::string added;
    ASSERT_EQ(RunCommand(server + " add-midi " + PIECE + " --name 'Test piece' --db " + db.string(), &added), 0)
        << added;
    const std::string hash = MiscHelper::GetHexEncodedMd5Hash(Systemf::ReadFileText(PIECE));
    EXPECT_NE(added.find(hash), std::string::npos) << added;

    // Started once for its development certificate, then down.
    ServerProcess service(server, temp.path());
    service.Start();
    service.Kill();
    const fs::path certificate = service.Certificate();
    ASSERT_TRUE(fs::exists(certificate));
    const std::string url = "wss://localhost:" + std::to_string(service.Port()) + "/websocket";

    // Three plays while it is down.
    const fs::path data = temp / "game";
    for (int i = 0; i < 3; ++i) {
        std::string printed;
        ASSERT_EQ(
            RunCommand("ASAN_OPTIONS=detect_leaks=0 LUMAVELL_DATA_DIR=" + data.string() + " " + LUMAVELL_GAME_PROGRAM +
                           " play " + PIECE + " --headless --service " + url + " --service-ca " + certificate.string(),
                       &printed),
            0)
            << printed;
        ASSERT_NE(printed.find("result score="), std::string::npos) << printed;
    }

    Systemf::Log::SetEcho(false);
    MainQueue queue;
    TrialOutbox outbox(data / TrialOutbox::FOLDER,
                       [&](std::function<void()> action) { queue.Post(std::move(action)); });
    const std::vector<fs::path> made = outbox.Waiting();
    ASSERT_EQ(made.size(), 3u);
    const std::string again = Systemf::ReadFileText(made[0]);

    WssTransport::Options transport;
    transport.endpoint = ParseServiceUrl(url, "test");
    transport.caFile = certificate;
    NetManager::Options options;
    options.identity = [] { return NetManager::Identity{"ann", "correct horse", "device-1"}; };
    ServiceConnection connection(transport, options);
    outbox.Attach(&connection.Net());
    connection.Start();  // down: it keeps trying
    auto waitUntilSent = [&] {
        for (auto until = std::chrono::steady_clock::now() + 30s;
             !outbox.Waiting().empty() && std::chrono::steady_clock::now() < until;) {
            queue.Run();
            std::this_thread::sleep_for(10ms);
        }
        queue.Run();
        return outbox.Waiting().empty();
    };

    service.Start();
    EXPECT_TRUE(waitUntilSent()) << outbox.Waiting().size() << " still waiting";

    // The game killed after the service stored a play and before it removed
    // the file: the next run sends it again, with its playId. Here the
    // service is killed and restarted too, and the connection comes back.
    Systemf::WriteFileAtomically(made[0], again);
    service.Kill();
    service.Start();
    EXPECT_TRUE(waitUntilSent()) << outbox.Waiting().size() << " still waiting";

    std::optional<std::string> error;
    int trialCount = -1;
    std::atomic<bool> answered{false};
    ServiceCalls calls(connection.Net(), {});
    calls.ClAppMidiGet(hash, [&](std::optional<std::string> e, ServiceCalls::WithTree<ServiceCalls::MidiProto> midi) {
        error = e;
        trialCount = midi.record.trialCount;
        answered = true;
    });
    for (int i = 0; i < 500 && !answered; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(answered);
    EXPECT_FALSE(error) << *error;
    EXPECT_EQ(trialCount, 3);
    for (const auto& entry : fs::directory_iterator(data / TrialOutbox::FOLDER))
        ADD_FAILURE() << "left in the outbox: " << entry.path().filename();

    outbox.Close();
    connection.Dispose();
    service.Kill();
    std::string ranking;
    EXPECT_EQ(RunCommand(server + " ranking " + hash + " --db " + db.string(), &ranking), 0);
    EXPECT_EQ(ranking.substr(0, 4), "ann\t") << ranking;
    Systemf::Log::SetEcho(true);
}
