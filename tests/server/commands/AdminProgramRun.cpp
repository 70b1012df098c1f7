// The real lumavell-server program as a host runs it: the admin commands
// fill a database, `serve` answers the game's calls over it (a real play
// ranks, a tampered one is refused, the MIDI downloads from the address the
// service hands out), and `ranking` prints the play.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "ServerProcess.h"
#include "TrialFixtures.h"
#include "WssTestClient.h"
#include "storage/JsonContext.h"
#include "support/FileFixtures.h"
#include "support/TempFolder.h"

namespace {

using namespace Lumavell::Server::Front::Testing;
using namespace Lumavell::Server::Testing;

// Runs the built server program as separate processes that share one database file. Program starts
// a command through the shell and returns its exit code and output; Answer makes one call to the
// running server over a WebSocket. The order matters: piece, user and setting are stored before
// the server starts, and the ranking is read after it has stopped, so the play must have reached
// the database.
struct Ran {
    int code = -1;
    std::string out;
};

// The program through the shell, with the line `input` (none when empty) on
// its standard input; only standard output is kept (the reasons of failures
// go to standard error).
Ran Program(const std::string& args, const std::string& input = "") {
    // Without input, `true` writes nothing and ends, so the program sees the end of input instead
    // of waiting on the test's own. The text stands between single quotes in the shell line, so it
    // must not contain one.
    const std::string feed = input.empty() ? "true" : "printf '%s\\n' '" + input + "'";
    // A pipeline's exit status is that of its last command, here the server program. The arguments
    // reach the shell as they are, so callers quote values with spaces, such as 'Blupi Seven'.
    const std::string command = feed + " | " + std::string(LUMAVELL_SERVER_PROGRAM) + " " + args + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    Ran ran;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) ran.out.append(buffer, n);
    const int status = ::pclose(pipe);
    // The status from pclose is encoded: an exit code can be taken from it only after a normal
    // exit. Any other end gives -1, which matches no code expected here.
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// The args must already be JSON, as they go in without quotes. The id of the answer is not
// compared, so calls are made one at a time. A missing answer becomes a text that fails the
// caller's search and shows up in its message.
std::string Answer(WssTestClient& client, const std::string& id, const std::string& command, const std::string& args) {
    client.Send(R"({"id":")" + id + R"(","command":")" + command + R"(","args":)" + args + "}");
    return client.ReceiveAnswer().value_or("(no answer)");
}

TEST(AdminProgram, AHostFillsTheServiceThePlayerPlaysAndTheRankingShowsIt) {
    const Lumavell::Testing::TempFolder folder;
    const std::string db = (folder / "service.db").string();
    const std::string piece = RealPiecePaths()[2];

    const Ran added = Program("add-midi " + piece + " --name 'Blupi Seven' --album Blupi --db " + db);
    ASSERT_EQ(added.code, 0);
    // 32 hash digits and the newline make 33; the next line keeps the 32.
    ASSERT_EQ(added.out.size(), 33u) << added.out;
    const std::string hash = added.out.substr(0, 32);
    EXPECT_EQ(Program("user add alice --db " + db, "a long password").code, 0);
    EXPECT_EQ(Program("user add alice --db " + db, "another password").code, 1) << "taken";
    EXPECT_EQ(Program("user add bob --db " + db, "").code, 1) << "no password";
    EXPECT_EQ(Program("setting bundleAdmins alice --db " + db).code, 0);
    EXPECT_EQ(Program("setting bundleAdmins --db " + db).out, "alice\n");
    EXPECT_EQ(Program("add-midi --db " + db).code, 2);

    const Lumavell::Net::Trial trial = AutoplayTrial(ReadPiece(piece));
    {
        // The bundle's place from the command line, its administrators from the settings.
        ServerProcess server({LUMAVELL_SERVER_PROGRAM, "serve", "--dev", "--port", "0", "--bind", "127.0.0.1", "--db",
                              db, "--bundle", (folder / "MidiBundle.zip").string()});
        // Port 0 lets the system pick a free port, so the number is known only once the server
        // reports it, and the clients must wait for that.
        const std::uint16_t port = server.WaitForPort();
        const std::filesystem::path certificate = folder / "lumavell-dev-cert.pem";
        WssTestClient client(port, certificate);
        const Jsonf::JsonContext json;
        // The upload below sends only the trial, so the login on this connection has to come first
        // for the play to count as alice's.
        EXPECT_NE(Answer(client, "a", "ClAppUserLogin", R"({"name":"alice","password":"a long password"})")
                      .find(R"("data":{"name":"alice")"),
                  std::string::npos);
        const std::string played = Answer(client, "b", "ClAppTrialUpload", json.Stringify(trial));
        EXPECT_NE(played.find(R"("data":null)"), std::string::npos) << played;
        Lumavell::Net::Trial tampered = trial;
        // Only the combo differs from the trial accepted just before, so the refusal must come
        // from that one field.
        tampered.combo += 1;
        const std::string refused = Answer(client, "c", "ClAppTrialUpload", json.Stringify(tampered));
        EXPECT_NE(refused.find(R"("error":"Trial refused: a combo of)"), std::string::npos) << refused;

        const std::string download = Answer(client, "d", "ClAppMidiDownload", R"({"hash":")" + hash + R"("})");
        const std::string path = "/midi/" + hash + ".mid";
        // The address must carry the port really in use, not the 0 from the command line. The
        // closing quote in the searched text makes sure nothing follows the path.
        EXPECT_NE(download.find("\"https://localhost:" + std::to_string(port) + path + "\""), std::string::npos)
            << download;
        const HttpsResponse file = HttpsRequest(port, certificate, "GET", path);
        EXPECT_EQ(file.status, 200);
        EXPECT_EQ(file.body, ReadPiece(piece));

        // Alice may build the bundle because bundleAdmins was set to her name above. The file is
        // looked for right after the answer, so it has to be written by then.
        const std::string bundle = Answer(client, "e", "ClAppMidiBundleBuild", "{}");
        EXPECT_NE(bundle.find(R"("data":null)"), std::string::npos) << bundle;
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / "MidiBundle.zip"));
        EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Output();
    }

    const Ran ranking = Program("ranking " + hash + " --db " + db);
    EXPECT_EQ(ranking.code, 0);
    // The whole output is compared, so the single line also shows that the tampered trial was not
    // ranked.
    EXPECT_EQ(ranking.out, "alice\t" + std::to_string(trial.score) + "\tSS\n");
    EXPECT_EQ(Program("ranking 0123456789abcdef0123456789abcdef --db " + db).code, 1);
}

}  // namespace
