// `lumavell-server serve` as an admin runs it: --dev makes its certificate
// beside the database and says where, the service answers over wss, and
// SIGINT or SIGTERM stop it with exit code 0.

#include <gtest/gtest.h>

#include <filesystem>

#include "ServerProcess.h"
#include "WssTestClient.h"
#include "support/TempFolder.h"

namespace Lumavell::Server::Front {
namespace {

using Testing::ServerProcess;

// Both rounds use the same folder, so the SIGINT round starts on the database and certificate that
// the SIGTERM round left behind.
TEST(ServeProgramTest, DevServeAnswersAndStopsCleanlyOnEitherSignal) {
    Lumavell::Testing::TempFolder folder;
    // A subfolder keeps the database's folder distinct from the temp root, so the check below
    // shows that the certificate follows the database.
    const std::filesystem::path db = folder.path() / "data" / "service.db";
    std::filesystem::create_directories(db.parent_path());
    for (int signal : {SIGTERM, SIGINT}) {
        ServerProcess server(
            {LUMAVELL_SERVER_PROGRAM, "serve", "--dev", "--port", "0", "--bind", "127.0.0.1", "--db", db.string()});
        // Port 0 lets the system pick a free port, read back from the output. WaitForPort stops
        // reading at the listening line, so the certificate line must have been printed by then to
        // be found.
        std::uint16_t port = server.WaitForPort();
        const std::filesystem::path certificate = db.parent_path() / "lumavell-dev-cert.pem";
        EXPECT_NE(server.Output().find("Development certificate: " + certificate.string()), std::string::npos)
            << server.Output();
        {
            // The inner block closes the client's connection before the signal is sent.
            Testing::WssTestClient client(port, certificate);
            client.Send(R"({"id":"ping0000.000","command":"ClAppPing","args":{"time":9}})");
            auto answer = client.ReceiveAnswer();
            ASSERT_TRUE(answer);
            EXPECT_NE(answer->find(R"("args":{"id":"ping0000.000","data":9})"), std::string::npos) << *answer;
            EXPECT_EQ(Testing::HttpsRequest(port, certificate, "GET", "/register").status, 200);
        }
        // Stop reads the output to its end before it waits for the exit, so text printed during
        // shutdown is there for the next check.
        EXPECT_EQ(server.Stop(signal), 0) << server.Output();
        EXPECT_NE(server.Output().find("Stopped"), std::string::npos) << server.Output();
    }
}

// Each command must fail before it serves: one that was accepted would keep running and the read
// loop below would not end.
TEST(ServeProgramTest, UsageErrorsExitWithTwoAndSayWhy) {
    Lumavell::Testing::TempFolder folder;
    const std::string db = (folder.path() / "service.db").string();
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"serve", "--dev"}, "The option --db is required"},
        {{"serve", "--db", "x.db"}, "Give --cert FILE and --key FILE, or --dev"},
        {{"serve", "--db", "x.db", "--dev", "--cert", "c.pem"}, "not both"},
        {{"serve", "--db", "x.db", "--dev", "--port", "70000"}, "--port takes a whole number from 0 to 65535"},
        {{"serve", "--db", "x.db", "--dev", "--colour"}, "Unknown option --colour"},
        {{"frobnicate"}, "unknown command frobnicate"},
        {{"serve", "--db", db, "--dev", "--port", "0", "--public-url", "http://x"}, "--public-url must be an https://"},
    };
    for (const Case& c : cases) {
        std::string command = std::string(LUMAVELL_SERVER_PROGRAM) + " ";
        // The shell splits this line, so no argument in the cases may hold spaces or shell
        // characters.
        for (const std::string& arg : c.args) command += arg + " ";
        // popen captures standard output only; this adds the error stream to it.
        command += "2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[512];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        // pclose returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512,
        // and WEXITSTATUS turns it back into 2.
        int status = ::pclose(pipe);
        EXPECT_EQ(WEXITSTATUS(status), 2) << command << "\n" << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << command << "\n" << output;
    }
}

}  // namespace
}  // namespace Lumavell::Server::Front
