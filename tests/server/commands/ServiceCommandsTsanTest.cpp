// Commands from many callers at once, as the front's worker threads run them:
// a MIDI's chart is figured out while other trials for it arrive, and resent
// plays race their first upload.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "../store/StoreBackends.h"
#include "TrialFixtures.h"
#include "server/commands/ServiceCommands.h"
#include "storage/JsonContext.h"
#include "toolkit/Log.h"

using namespace Lumavell::Server;
using namespace Lumavell::Server::Testing;

namespace {

using ConcurrentCommandsTest = StoreTest;

// All threads share one handler and one store, and all play the same piece, so the first uploads
// meet while its chart is not yet known. The counts at the end are exact, so a lost update or a
// play stored twice shows.
TEST_P(ConcurrentCommandsTest, TrialsFromManyCallersAreEachStoredOnce) {
    Systemf::Log::SetEcho(false);
    NewMidi midi;
    midi.bytes = ReadPiece(RealPiecePaths()[3]);
    const std::string hash = store_->AddMidi(midi).hash;
    const std::string trial = Jsonf::JsonContext().Stringify(AutoplayTrial(midi.bytes));
    constexpr int USERS = 6, PLAYS = 4;
    for (int u = 0; u < USERS; ++u) ASSERT_TRUE(store_->CreateUser("user" + std::to_string(u), "password", 1));
    ServiceCommands commands(*store_, {});

    std::vector<std::thread> threads;
    // Threads only count their errors here; the checks wait until all have joined.
    std::atomic<int> failures = 0;
    for (int u = 0; u < USERS; ++u) {
        // The user number is captured by value, because the loop changes u while earlier threads
        // are still running.
        threads.emplace_back([&, u] {
            // Every thread has its own caller and address, so logins do not mix and no two users
            // share one address's login limit.
            Caller caller{"10.0.0." + std::to_string(u), "", ""};
            const Jsonf::JsonContext json;
            const std::string name = "user" + std::to_string(u);
            auto call = [&](std::string_view command, const std::string& args) {
                const Jsonf::Document tree = json.Parse(args);
                if (commands.Handle(caller, command, tree.Root()).error) ++failures;
            };
            call("ClAppUserLogin", R"({"name":")" + name + R"(","password":"password"})");
            for (int p = 0; p < PLAYS; ++p) {
                // Each play sent twice, as an outbox does when its first answer is lost.
                const std::string args = trial.substr(0, trial.size() - 1) + R"(,"playId":"p)" + std::to_string(p) +
                                         "\"}";
                // The ids p0 to p3 are the same for every user, so plays must be told apart by
                // user and id together.
                call("ClAppTrialUpload", args);
                call("ClAppTrialUpload", args);
                call("ClAppMidiRecordList", R"({"hash":")" + hash + R"(","page":0})");
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    Systemf::Log::SetEcho(true);

    EXPECT_EQ(failures.load(), 0);
    // 6 users with 4 plays each make 24, although 48 uploads were sent.
    EXPECT_EQ(store_->GetMidi(hash)->trialCount, USERS * PLAYS);
    // One entry per user, however many plays each has.
    EXPECT_EQ(store_->Ranking(hash, 0).size(), static_cast<std::size_t>(USERS));
}

INSTANTIATE_TEST_SUITE_P(Backends, ConcurrentCommandsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
