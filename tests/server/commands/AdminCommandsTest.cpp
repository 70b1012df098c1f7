// The admin subcommands on a real database, with their exit codes and output.

#include "server/commands/AdminCommands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "TrialFixtures.h"
#include "server/commands/ChartFigures.h"
#include "server/commands/CommandArguments.h"
#include "server/commands/TrialCheck.h"
#include "server/store/ServiceStore.h"
#include "support/FileFixtures.h"
#include "support/TempFolder.h"

using namespace Lumavell::Server;
using namespace Lumavell::Server::Testing;

namespace {

// Runs the admin subcommand functions in process against a database file in a temporary folder,
// and checks exit code, output and error text. The first test is a chain: adding the piece yields
// the hash, a play is stored under that hash and alice's name, and the ranking reads it back. The
// second walks a table of refused calls. Code 2 marks a malformed command line, 1 a well-formed
// one that fails.
struct Outcome {
    int code;
    std::string out, err;
};

// The streams are locals, so their texts are copied into the result before they go. With the
// default empty input, a command that reads a password meets the end of input at once.
Outcome Admin(int (*command)(const std::vector<std::string>&, AdminStreams), std::vector<std::string> args,
              const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int code = command(args, {in, out, err});
    return {code, out.str(), err.str()};
}

TEST(AdminCommands, AddAUserAndAPieceThenPrintItsRanking) {
    const Lumavell::Testing::TempFolder folder;
    const std::string db = (folder / "service.db").string();
    const std::string piece = RealPiecePaths()[1];

    const Outcome added = Admin(AddMidiCommand, {piece, "--db", db, "--name", "Blupi 3", "--album", "Blupi"});
    ASSERT_EQ(added.code, 0) << added.err;
    // The output is the hash and a newline, so the last character is dropped. If the output were
    // empty, the count would wrap round, substr would return an empty string and the hash check
    // would stop the test.
    const std::string hash = added.out.substr(0, added.out.size() - 1);
    ASSERT_TRUE(IsMidiHash(hash)) << added.out;
    // A repeated piece counts as success and prints the same hash; the notice goes to the error
    // stream. This call gives no name, and the check on the store below shows that "Blupi 3"
    // stays.
    const Outcome again = Admin(AddMidiCommand, {piece, "--db", db});
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.out, added.out);
    EXPECT_NE(again.err.find("already"), std::string::npos);

    EXPECT_EQ(Admin(UserCommand, {"add", "alice", "--db", db}, "secret password\n").code, 0);
    const Outcome taken = Admin(UserCommand, {"add", "alice", "--db", db}, "other password\n");
    EXPECT_EQ(taken.code, 1);
    EXPECT_NE(taken.err.find("taken"), std::string::npos);
    EXPECT_EQ(Admin(UserCommand, {"add", "bob", "--db", db}, "short\n").code, 1);
    EXPECT_EQ(Admin(UserCommand, {"add", "bob", "--db", db}, "").code, 1) << "no password";

    {
        // The block closes this store before the commands below open the same file. The login with
        // the first password also shows that the refused second add left the account unchanged.
        const auto store = OpenServiceStore(db);
        ASSERT_TRUE(store->VerifyUser("alice", "secret password"));
        EXPECT_EQ(store->GetMidi(hash)->name, "Blupi 3");
        TrialRecord play;
        play.trial = AutoplayTrial(ReadPiece(piece));
        play.userName = "alice";
        play.grade = JudgeTrial(play.trial, ComputeChartFigures(ReadPiece(piece))).grade;
        ASSERT_TRUE(store->InsertTrial(hash, play));
    }
    EXPECT_EQ(Admin(SettingCommand, {"androidVersion", "1.2.3", "--db", db}).code, 0);
    EXPECT_EQ(Admin(SettingCommand, {"androidVersion", "--db", db}).out, "1.2.3\n");

    const Outcome ranking = Admin(RankingCommand, {hash, "--db", db});
    ASSERT_EQ(ranking.code, 0) << ranking.err;
    EXPECT_EQ(ranking.out, "alice\t" + std::to_string(AutoplayTrial(ReadPiece(piece)).score) + "\tSS\n");
}

TEST(AdminCommands, BadCommandLinesAndFilesAreRefusedWithTheReason) {
    const Lumavell::Testing::TempFolder folder;
    const std::string db = (folder / "service.db").string();
    // This file exists with the wrong content, while absent.mid does not exist, so the two rows
    // tell a decoding failure from a reading failure.
    Lumavell::Testing::PutFile(folder / "not.mid", "RIFF....WAVE");
    const struct {
        int (*command)(const std::vector<std::string>&, AdminStreams);
        std::vector<std::string> args;
        int code;
        const char* error;
    } cases[] = {
        {AddMidiCommand, {RealPiecePaths()[0]}, 2, "--db PATH_OR_URL is required"},
        {AddMidiCommand, {RealPiecePaths()[0], "--db", db, "--nmae", "x"}, 2, "unknown option --nmae"},
        {AddMidiCommand, {"--db", db}, 2, "one MIDI file is needed"},
        {AddMidiCommand, {(folder / "not.mid").string(), "--db", db}, 1, "is not a MIDI file the game can play"},
        {AddMidiCommand, {(folder / "absent.mid").string(), "--db", db}, 1, "absent.mid"},
        {UserCommand, {"remove", "alice", "--db", db}, 2, "expected: user add NAME"},
        {UserCommand, {"add", "a;b", "--db", db}, 1, "only letters, digits"},
        {RankingCommand, {"XYZ", "--db", db}, 2, "32 lower-case hexadecimal digits"},
        {RankingCommand, {"0123456789abcdef0123456789abcdef", "--db", db}, 1, "no MIDI with hash"},
        {RankingCommand, {"0123456789abcdef0123456789abcdef", "--db", db, "--page", "x"}, 2, "--page takes"},
        {SettingCommand, {"--db", db}, 2, "a key, and a value"},
        {SettingCommand, {"iosUrl", "--db", db}, 1, "no setting iosUrl"},
    };
    for (const auto& c : cases) {
        // Each row gets a usable password line, so "a;b" can fail only for its name.
        const Outcome run = Admin(c.command, c.args, "a good password\n");
        EXPECT_EQ(run.code, c.code) << c.error << ": " << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
