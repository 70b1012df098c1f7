// Every command over a real store (SQLite and PostgreSQL), with real pieces
// and real plays of them.

#include "server/commands/ServiceCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "../store/StoreBackends.h"
#include "TrialFixtures.h"
#include "server/commands/TrialCheck.h"
#include "storage/ArchiveExtractor.h"
#include "storage/JsonContext.h"
#include "storage/LocalDb.h"
#include "storage/MidiProto.h"
#include "support/FileFixtures.h"
#include "toolkit/Log.h"

using namespace Lumavell::Server;
using namespace Lumavell::Server::Testing;
using Lumavell::Net::Trial;

namespace {

// The helpers paste it into JSON between quotes without escaping, so it must stay free of quotes,
// backslashes and control characters.
const std::string PASSWORD = "correct horse";

// What a test sees of one command: the error if it was refused, the data parsed for lookups, and
// the same data as raw text. The raw text lets a test check the exact form, such as a number sent
// without quotes.
struct Answer {
    std::optional<std::string> error;
    Jsonf::Document data;
    std::string text;

    bool Ok() const { return !error.has_value(); }
};

// Each test runs on a store that StoreTest makes for the backend under test. SetUp fills it with
// the real pieces and the accounts alice and bob, then puts one handler over it. The order of
// RealPiecePaths() is the order of hashes_ and bytes_, so one index names the same piece in all
// three.
class ServiceCommandsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // A skip in the base's SetUp only returns from that function. Without this check the lines
        // below would go on to use a store that may not be there.
        if (IsSkipped()) return;
        Systemf::Log::SetEcho(false);
        for (const std::string& path : RealPiecePaths()) {
            NewMidi midi;
            midi.bytes = ReadPiece(path);
            // The file's stem is kept as the name, so the bundle test can work out the expected
            // names again from the paths alone.
            midi.name = std::filesystem::path(path).stem().string();
            midi.artistName = "Debian";
            midi.albumName = "Real Pieces";
            midi.songName = midi.name;
            midi.uploadedAt = 1000;
            hashes_.push_back(store_->AddMidi(midi).hash);
            // The bytes may be moved out only now, after AddMidi has read them; midi is rebuilt on
            // the next turn of the loop.
            bytes_.push_back(std::move(midi.bytes));
        }
        // A fatal failure here leaves handler_ unset, which is harmless because GoogleTest does
        // not run the test body after one.
        for (const char* name : {"alice", "bob"}) ASSERT_TRUE(store_->CreateUser(name, PASSWORD, 1));
        ServiceCommandOptions options;
        // The slash at the end is deliberate: the download test expects exactly one slash between
        // this address and "midi/".
        options.publicBaseUrl = "https://play.example:8443/";
        options.bundlePath = (*Folder() / "bundle.zip").string();
        // Only alice is an administrator through the options. The bundle test makes bob one
        // through the store's settings, so both ways are covered.
        options.bundleAdmins = {"alice"};
        // The handler asks for the time through this, so a test moves the handler's clock by
        // adding to now_ and never has to sleep. Between such steps time stands still.
        options.now = [this] { return now_; };
        handler_ = std::make_unique<ServiceCommands>(*store_, options);
    }
    void TearDown() override { Systemf::Log::SetEcho(true); }

    // The test's own folder: the store's for SQLite, a fresh one for PostgreSQL.
    Lumavell::Testing::TempFolder* Folder() {
        // Filled on the first call only, so later calls give the same folder and paths built from
        // it stay comparable.
        if (!folder_) folder_.emplace();
        return &*folder_;
    }

    // Sends a command the way a connection would: text is parsed, handled, and the answer parsed
    // again. The caller is passed by reference because commands write to it; a handshake sets its
    // device and a login its user name, and later calls rely on both.
    Answer Call(Caller& caller, std::string_view command, std::string_view args) {
        const Jsonf::Document tree = json_.Parse(args);
        CommandOutcome outcome = handler_->Handle(caller, command, tree.Root());
        // The data is parsed even after a refusal. That works because a refused command still
        // answers with the valid JSON text "null".
        Answer answer{outcome.error, json_.Parse(outcome.dataJson), outcome.dataJson};
        return answer;
    }
    // Logs in through the command itself instead of filling in userName, so the caller holds just
    // what the handler gives a real one. Each call counts as a login from 10.0.0.1.
    Caller LoggedIn(const std::string& name) {
        Caller caller{"10.0.0.1", "", ""};
        const Answer login = Call(caller, "ClAppUserLogin",
                                  R"({"name":")" + name + R"(","password":")" + PASSWORD + R"("})");
        // EXPECT and not ASSERT, since GoogleTest's fatal assertions cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(login.Ok()) << login.error.value_or("");
        return caller;
    }
    // Writes the trial as JSON and, if a play id is given, slips it in before the closing brace:
    // {"a":1} with p1 becomes {"a":1,"playId":"p1"}. The comma assumes that the object already has
    // a member. Without an id the trial is sent with no playId at all.
    std::string TrialArgs(const Trial& trial, const std::string& playId = "") {
        std::string text = json_.Stringify(trial);
        if (!playId.empty()) text.insert(text.size() - 1, R"(,"playId":")" + playId + "\"");
        return text;
    }
    // Reads the record from the store anew on each call, so counters show what the last command
    // did. The result is dereferenced unchecked, so the index must be that of a stored piece.
    MidiProto Midi(std::size_t piece) { return *store_->GetMidi(hashes_[piece]); }

    Jsonf::JsonContext json_;
    std::unique_ptr<ServiceCommands> handler_;
    std::vector<std::string> hashes_;
    std::vector<std::string> bytes_;
    // Milliseconds. The tests only move it forward.
    UnixMs now_ = 1'700'000'000'000;
};

// Follows one caller through a whole session, and the order matters: the upload, the ranking entry
// and the error report's user name all depend on the login before them.
TEST_P(ServiceCommandsTest, TheCallsAroundAPlayAnswerWhatTheClientReads) {
    Caller caller{"10.0.0.1", "", ""};
    Answer ping = Call(caller, "ClAppPing", R"({"time":-12345})");
    ASSERT_TRUE(ping.Ok());
    // Compared as raw text, which proves that the time comes back as a bare number with its sign
    // kept.
    EXPECT_EQ(ping.text, "-12345");

    EXPECT_TRUE(Call(caller, "ClAppHandshake", R"({"deviceId":"dev-1"})").Ok());
    EXPECT_EQ(caller.deviceId, "dev-1");

    // The settings change after the handler was built, so they must be read when the command is
    // called and not once at the start.
    store_->SetSetting("androidVersion", "1.2.34");
    store_->SetSetting("androidUrl", "https://example.org/get");
    Answer version = Call(caller, "ClAppCheckVersion", R"({"version":"1.0.1","platform":"android","runtime":"linux"})");
    // Dereferencing the error is fine in these messages: they are evaluated only when the
    // assertion fails, and then there is an error.
    ASSERT_TRUE(version.Ok()) << *version.error;
    EXPECT_EQ(version.data->Find("androidVersion")->AsString(), "1.2.34");
    EXPECT_EQ(version.data->Find("androidUrl")->AsString(), "https://example.org/get");
    // A setting that was never stored is still sent, as an empty text, so the client can read the
    // member without testing for it.
    EXPECT_EQ(version.data->Find("iosVersion")->AsString(), "");

    Answer login = Call(caller, "ClAppUserLogin", R"({"name":"alice","password":")" + PASSWORD + R"("})");
    ASSERT_TRUE(login.Ok()) << *login.error;
    EXPECT_EQ(login.data->Find("name")->AsString(), "alice");
    EXPECT_EQ(caller.userName, "alice");

    Answer found = Call(caller, "ClAppMidiListQuery", R"({"query":"frere","page":0})");
    ASSERT_TRUE(found.Ok()) << *found.error;
    ASSERT_EQ(found.data->AsList().size(), 1u);
    const MidiProto listed = json_.Parse<MidiProto>(found.data->AsList()[0]);
    EXPECT_EQ(listed.hash, hashes_[4]);
    EXPECT_TRUE(Call(caller, "ClAppMidiListQuery", R"({"query":"","page":0})").data->AsList().size() == hashes_.size());
    // All the pieces fit on page 0, and a page past the end is an empty list, not an error.
    EXPECT_TRUE(Call(caller, "ClAppMidiListQuery", R"({"query":"","page":1})").data->AsList().empty());

    Answer got = Call(caller, "ClAppMidiGet", R"({"hash":")" + hashes_[1] + R"("})");
    ASSERT_TRUE(got.Ok()) << *got.error;
    const MidiProto midi = json_.Parse<MidiProto>(got.data.Root());
    EXPECT_EQ(midi._id, hashes_[1]);
    EXPECT_EQ(midi.album->name, "Real Pieces");

    Answer download = Call(caller, "ClAppMidiDownload", R"({"hash":")" + hashes_[1] + R"("})");
    ASSERT_TRUE(download.Ok());
    EXPECT_EQ(download.data->AsString(), "https://play.example:8443/midi/" + hashes_[1] + ".mid");
    // Nothing has fetched the file here, so it is asking for the address that counts as a
    // download.
    EXPECT_EQ(Midi(1).downloadCount, 1);

    const Trial trial = AutoplayTrial(bytes_[1]);
    Answer upload = Call(caller, "ClAppTrialUpload", TrialArgs(trial, "play-1"));
    ASSERT_TRUE(upload.Ok()) << *upload.error;
    Answer ranking = Call(caller, "ClAppMidiRecordList", R"({"hash":")" + hashes_[1] + R"(","page":0})");
    ASSERT_TRUE(ranking.Ok()) << *ranking.error;
    ASSERT_EQ(ranking.data->AsList().size(), 1u);
    const Jsonf::Value& entry = ranking.data->AsList()[0];
    EXPECT_EQ(entry.Find("userName")->AsString(), "alice");
    EXPECT_EQ(entry.Find("score")->AsNumber(), trial.score);
    EXPECT_EQ(entry.Find("grade")->AsString(), "SS");
    // The expected figure is worked out from the same trial and the same bytes, so the test
    // follows a change of the formula and checks only that the server ranks with it.
    EXPECT_EQ(entry.Find("performance")->AsNumber(), JudgeTrial(trial, ComputeChartFigures(bytes_[1])).performance);
    // The accuracy is a float in the trial but is read back from JSON as a double, so it is
    // narrowed before the comparison.
    EXPECT_FLOAT_EQ(static_cast<float>(entry.Find("accuracy")->AsNumber()), 1.0f);
    // For these only the presence is checked, since the client reads them by name.
    for (const char* member :
         {"userAvatarUrl", "combo", "perfectCount", "greatCount", "goodCount", "badCount", "missCount"}) {
        EXPECT_NE(entry.Find(member), nullptr) << member;
    }

    Answer translated = Call(caller, "ClAppTranslate", R"({"src":"Play","lang":"fr","namespace":"ui"})");
    ASSERT_TRUE(translated.Ok());
    EXPECT_EQ(translated.data->AsString(), "Play") << "no translation: the source text";
    // The same question is asked before and after the import, so the earlier fallback to the
    // source text must not have been remembered.
    store_->ImportTranslations({{"Play", "fr", "ui", "Jouer"}});
    EXPECT_EQ(Call(caller, "ClAppTranslate", R"({"src":"Play","lang":"fr","namespace":"ui"})").data->AsString(),
              "Jouer");

    Answer report = Call(caller, "ClAppErrorReport",
                         R"({"version":"1.0","message":"boom","stack":"at x","exception":true,"platform":"android",)"
                         R"("runtime":"linux","sampleRate":48000,"bufferSize":512,"model":"m","name":"n","os":"o",)"
                         R"("cpu":"c","gpu":"Vulkan"})");
    ASSERT_TRUE(report.Ok()) << *report.error;
    const auto reports = store_->ErrorReports(5);
    ASSERT_EQ(reports.size(), 1u);
    // The user comes from the caller's login and not from the report, whose own "name" member is
    // "n".
    EXPECT_EQ(reports[0].userName, "alice");
    EXPECT_EQ(reports[0].address, "10.0.0.1");
    // The report is kept as JSON text; the search assumes no space after the colon.
    EXPECT_NE(reports[0].json.find(R"("message":"boom")"), std::string::npos);
}

// Alice is logged in throughout, so no case can be refused merely for want of a login and each one
// reaches the check of its arguments.
TEST_P(ServiceCommandsTest, WrongArgumentsAreAClearErrorNamingTheMember) {
    Caller caller = LoggedIn("alice");
    const std::string hash = hashes_[0];
    // Each error is a fragment to look for, not the whole message. The numbers sit at or past a
    // limit: 4294967296 is 2^32 and does not fit 32 bits, and 5000 characters exceed the 4096
    // allowed. In the last case the bytes that cannot be printed must come back as question marks,
    // so a hostile command name cannot break up a message.
    const struct {
        std::string command;
        std::string args;
        const char* error;
    } cases[] = {
        {"ClAppPing", R"({})", R"(Missing argument "time")"},
        {"ClAppPing", R"({"time":"5"})", R"(Argument "time" must be an integer, not string)"},
        {"ClAppPing", R"({"time":1.5})", R"(Argument "time" must be a 32-bit integer)"},
        {"ClAppPing", R"({"time":4294967296})", R"(Argument "time" must be a 32-bit integer)"},
        {"ClAppPing", R"([1])", "The arguments must be an object, not list"},
        {"ClAppUserLogin", R"({"name":"alice"})", R"(Missing argument "password")"},
        {"ClAppUserLogin", R"({"name":7,"password":"x"})", R"(Argument "name" must be a string, not number)"},
        {"ClAppMidiGet", R"({"hash":"ABC"})", R"(Argument "hash" must be 32 lower-case hexadecimal digits)"},
        {"ClAppMidiGet", R"({"hash":"0123456789abcdef0123456789abcdef"})", "No MIDI with hash"},
        {"ClAppMidiListQuery", R"({"query":"x","page":-1})", R"(Argument "page" must not be negative)"},
        {"ClAppMidiListQuery", R"({"query":null,"page":0})", R"(Argument "query" must be a string, not null)"},
        {"ClAppMidiAction", R"({"hash":")" + hash + R"(","action":"hug","value":1})", R"(Unknown action "hug")"},
        {"ClAppMidiAction", R"({"hash":")" + hash + R"(","action":"love","value":2})", "A love's value is 1"},
        {"ClAppMidiAction", R"({"hash":")" + hash + R"(","action":"vote","value":true})",
         R"(Argument "value" must be an integer, not boolean)"},
        {"ClAppTranslate", R"({"src":"a","lang":"fr","ns":"ui"})", R"(Missing argument "namespace")"},
        {"ClAppTrialUpload", R"({"withdrew":false})", R"(Missing argument "hash")"},
        {"ClAppTrialUpload", TrialArgs(AutoplayTrial(bytes_[0])).replace(1, 16, R"("withdrew":0)"),
         R"(Argument "withdrew" must be a boolean, not number)"},
        {"ClAppErrorReport", R"({"version":"1"})", R"(Missing argument "message")"},
        {"ClAppMidiCommentCreate", R"({"hash":")" + hash + R"(","text":"a\u0000b"})",
         R"(Argument "text" contains a NUL character)"},
        {"ClAppMidiCommentCreate", R"({"hash":")" + hash + R"(","text":")" + std::string(5000, 'x') + R"("})",
         R"(Argument "text" is longer than 4096 bytes)"},
        {"ClAppDropTables", R"({})", R"(Unknown command "ClAppDropTables")"},
        {"ClApp\xff\n" + std::string(100, 'x'), R"({})", R"(Unknown command "ClApp??xxx)"},
    };
    for (const auto& c : cases) {
        const Answer answer = Call(caller, c.command, c.args);
        ASSERT_FALSE(answer.Ok()) << c.command << " " << c.args;
        EXPECT_NE(answer.error->find(c.error), std::string::npos)
            << c.command << " " << c.args << ": " << *answer.error;
        // A refusal carries no data, not even part of an answer.
        EXPECT_EQ(answer.text, "null");
    }
    // The first member of the trial is checked as sent: the case above must have reached it.
    EXPECT_EQ(TrialArgs(AutoplayTrial(bytes_[0])).substr(1, 16), R"("withdrew":false)");
}

TEST_P(ServiceCommandsTest, LoginsFailSlowlyPerAddressAndNeverSayWhichPartWasWrong) {
    Caller caller{"10.0.0.9", "", ""};
    // These five wrong guesses use up what one address may try. All fall at the same moment,
    // because the clock stands still.
    for (int i = 0; i < 5; ++i) {
        const Answer wrong = Call(caller, "ClAppUserLogin", R"({"name":"alice","password":"guess"})");
        EXPECT_EQ(wrong.error, "Wrong user name or password");
    }
    // Position 0 means that the message begins with these words. The sixth attempt names a user
    // who does not exist and meets the limit just the same, so the answer does not give away which
    // names are real.
    EXPECT_EQ(Call(caller, "ClAppUserLogin", R"({"name":"nobody","password":"x"})").error.value_or("").find("Too many"),
              0u);
    // Even the right password waits out the minute from that address...
    const std::string right = R"({"name":"alice","password":")" + PASSWORD + R"("})";
    EXPECT_FALSE(Call(caller, "ClAppUserLogin", right).Ok());
    // A refused login must leave the caller anonymous.
    EXPECT_EQ(caller.userName, "");
    // ...while another address logs in, and so does this one a minute later.
    Caller other{"10.0.0.10", "", ""};
    EXPECT_TRUE(Call(other, "ClAppUserLogin", right).Ok());
    // 61,000 ms is just past the minute, so all the earlier attempts have run out together.
    now_ += 61'000;
    EXPECT_TRUE(Call(caller, "ClAppUserLogin", right).Ok());
    EXPECT_EQ(caller.userName, "alice");
}

TEST_P(ServiceCommandsTest, TrialsAreCheckedStoredOnceAndCounted) {
    Caller alice = LoggedIn("alice");
    Caller bob = LoggedIn("bob");
    const Trial best = AutoplayTrial(bytes_[2]);
    // With the third argument the fixture stops early and gives a withdrawn trial, which is valid
    // but unfinished.
    const Trial left = AutoplayTrial(bytes_[2], 1920, 4);

    // Having a device id is not enough; an upload needs a user name.
    Caller anonymous{"10.0.0.3", "", "device"};
    EXPECT_EQ(Call(anonymous, "ClAppTrialUpload", TrialArgs(best)).error, "Log in to upload plays");

    Trial tampered = best;
    tampered.score += 100000;
    const Answer refused = Call(alice, "ClAppTrialUpload", TrialArgs(tampered));
    ASSERT_FALSE(refused.Ok());
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // message begins with the text.
    EXPECT_EQ(refused.error->rfind("Trial refused: a score of", 0), 0u) << *refused.error;
    // The refusal must come before anything is written, so the counter has not moved.
    EXPECT_EQ(Midi(2).trialCount, 0);

    // The same play sent twice (its answer was lost) is kept once.
    EXPECT_TRUE(Call(alice, "ClAppTrialUpload", TrialArgs(best, "p1")).Ok());
    // The repeat is answered as a success, not as an error, so a client that lost the first answer
    // can stop sending.
    EXPECT_TRUE(Call(alice, "ClAppTrialUpload", TrialArgs(best, "p1")).Ok());
    EXPECT_TRUE(Call(alice, "ClAppTrialUpload", TrialArgs(left, "p2")).Ok());
    // The same play id from another user is another play.
    EXPECT_TRUE(Call(bob, "ClAppTrialUpload", TrialArgs(left, "p1")).Ok());

    const MidiProto midi = Midi(2);
    // Four uploads were accepted but three plays count: p1 and p2 from alice and p1 from bob. Only
    // alice's p1 was finished, which gives one pass and two fails.
    EXPECT_EQ(midi.trialCount, 3);
    EXPECT_EQ(midi.passCount, 1);
    EXPECT_EQ(midi.failCount, 2) << "withdrawn plays fail";
    EXPECT_EQ(midi.sCount, 1) << "SS is an S";
    // A withdrawn play counts as a fail but gets no grade, so it does not count as an F.
    EXPECT_EQ(midi.fCount, 0);

    // Withdrawn plays never rank: bob has none, alice her finished one.
    const auto ranking = store_->Ranking(hashes_[2], 0);
    ASSERT_EQ(ranking.size(), 1u);
    EXPECT_EQ(ranking[0].userName, "alice");
    EXPECT_EQ(ranking[0].trial.score, best.score);

    // A MIDI that cannot be read refuses its trials, naming why.
    NewMidi junk;
    // The store takes these bytes without reading them as music. The trouble shows only when an
    // upload needs the chart, and it must then become a refusal and not an exception that escapes
    // the handler.
    junk.bytes = "MThd junk";
    const std::string junkHash = store_->AddMidi(junk).hash;
    Trial onJunk;
    onJunk.hash = junkHash;
    const Answer unreadable = Call(alice, "ClAppTrialUpload", TrialArgs(onJunk));
    EXPECT_EQ(unreadable.error.value_or("").rfind("Trial refused: The MIDI file cannot be read", 0), 0u)
        << unreadable.error.value_or("");
}

TEST_P(ServiceCommandsTest, CommentsAreForPlayersAndKeepHostileTextsAsGiven) {
    const std::string hash = hashes_[3];
    Caller alice = LoggedIn("alice");
    Caller anonymous{"10.0.0.3", "", ""};
    // Left open on purpose: each call adds the text as a JSON value and the closing brace.
    const std::string create = R"({"hash":")" + hash + R"(","text":)";

    // Reading comments needs no login; canComment tells the client whether to offer writing one.
    Answer list = Call(anonymous, "ClAppMidiCommentList", R"({"hash":")" + hash + R"("})");
    ASSERT_TRUE(list.Ok());
    EXPECT_FALSE(list.data->Find("canComment")->AsBool());
    EXPECT_EQ(Call(anonymous, "ClAppMidiCommentCreate", create + R"("hi"})").error, "Log in to comment");
    EXPECT_EQ(Call(alice, "ClAppMidiCommentCreate", create + R"("hi"})").error,
              "Play this MIDI to the end before commenting");
    EXPECT_FALSE(
        Call(alice, "ClAppMidiCommentList", R"({"hash":")" + hash + R"("})").data->Find("canComment")->AsBool());

    // A finished play is what opens commenting. It is sent without a play id, which an upload may
    // leave out.
    ASSERT_TRUE(Call(alice, "ClAppTrialUpload", TrialArgs(AutoplayTrial(bytes_[3]))).Ok());
    // The raw string keeps \n as a JSON escape, so the server receives two spaces and a line
    // break, which count as no text.
    EXPECT_EQ(Call(alice, "ClAppMidiCommentCreate", create + R"("  \n"})").error, "A comment needs some text");
    const std::vector<std::string> hostile = {
        "'; DROP TABLE comments; --",
        "<b>bold</b> <color=red>x</color> <script>alert(1)</script>",
        "\" OR 1=1 -- \\ % _ $1 ?",
        "Ünïcödé ☃ 𝄞 \u202e",
    };
    for (const std::string& text : hostile) {
        // Each comment gets its own second, so "newest first" has one clear answer and does not
        // hang on how ties are sorted.
        now_ += 1000;
        // These texts hold quotes and backslashes, so they must go through Stringify; pasted in
        // raw they would break the JSON before the command saw them.
        const Answer made = Call(alice, "ClAppMidiCommentCreate", create + json_.Stringify(text) + "}");
        ASSERT_TRUE(made.Ok()) << *made.error;
        EXPECT_EQ(made.data->Find("comments")->AsList()[0].Find("text")->AsString(), text) << "newest first";
    }
    list = Call(alice, "ClAppMidiCommentList", R"({"hash":")" + hash + R"("})");
    EXPECT_TRUE(list.data->Find("canComment")->AsBool());
    EXPECT_EQ(list.data->Find("trialGrade")->AsString(), "SS");
    const auto& comments = list.data->Find("comments")->AsList();
    ASSERT_EQ(comments.size(), hostile.size());
    // The list runs from newest to oldest, so the last entry is the first text sent.
    EXPECT_EQ(comments.back().Find("text")->AsString(), hostile.front());
    EXPECT_EQ(comments.back().Find("userName")->AsString(), "alice");
    // The grade is part of the comment's own data, so it can be shown next to the text.
    EXPECT_EQ(comments.back().Find("data")->Find("trialGrade")->AsString(), "SS");
    // Only the length is checked, so another date format of 24 characters would pass as well.
    EXPECT_EQ(comments.back().Find("date")->AsString().size(), 24u);

    // The same metacharacters as search words and translation keys are only text.
    const Answer search = Call(alice, "ClAppMidiListQuery", R"({"query":"'; DROP TABLE midis; --","page":0})");
    ASSERT_TRUE(search.Ok()) << *search.error;
    EXPECT_TRUE(search.data->AsList().empty());
    EXPECT_EQ(Call(alice, "ClAppTranslate", R"({"src":"<i>'; --</i>","lang":"x","namespace":"y"})").data->AsString(),
              "<i>'; --</i>");
    // An empty query lists every piece, which shows that the table survived the texts above.
    EXPECT_EQ(store_->SearchMidis("", 0).size(), hashes_.size() + 0);
}

// Loves end at 1: alice's second love adds nothing, and bob takes his back with 0. Votes end at 2
// with a sum of -2: alice's -1 replaces her 1 instead of adding to it, and bob adds another -1, so
// no up vote is left.
TEST_P(ServiceCommandsTest, LovesAndVotesAreOncePerUserAndMoveTheCounters) {
    const std::string action = R"({"hash":")" + hashes_[0] + R"(","action":)";
    Caller anonymous{"10.0.0.3", "", ""};
    EXPECT_EQ(Call(anonymous, "ClAppMidiAction", action + R"("love","value":1})").error, "Log in to love or vote");
    Caller alice = LoggedIn("alice");
    Caller bob = LoggedIn("bob");
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(Call(alice, "ClAppMidiAction", action + R"("love","value":1})").Ok());
    EXPECT_TRUE(Call(bob, "ClAppMidiAction", action + R"("love","value":1})").Ok());
    EXPECT_TRUE(Call(bob, "ClAppMidiAction", action + R"("love","value":0})").Ok());
    EXPECT_TRUE(Call(alice, "ClAppMidiAction", action + R"("vote","value":1})").Ok());
    EXPECT_TRUE(Call(alice, "ClAppMidiAction", action + R"("vote","value":-1})").Ok());
    EXPECT_TRUE(Call(bob, "ClAppMidiAction", action + R"("vote","value":-1})").Ok());
    // The hash is well formed but belongs to no piece, so the action must fail instead of counting
    // for nothing.
    EXPECT_FALSE(
        Call(bob, "ClAppMidiAction", R"({"hash":"0123456789abcdef0123456789abcdef","action":"love","value":1})").Ok());

    const MidiProto midi = Midi(0);
    EXPECT_EQ(midi.loveCount, 1);
    EXPECT_EQ(midi.voteCount, 2);
    EXPECT_EQ(midi.voteSum, -2);
    EXPECT_EQ(midi.upCount, 0);
    EXPECT_EQ(midi.downCount, 2);
}

TEST_P(ServiceCommandsTest, TheBundleIsACatalogueTheGameUnpacksAndOnlyAdminsBuildIt) {
    Caller bob = LoggedIn("bob");
    EXPECT_EQ(Call(bob, "ClAppMidiBundleBuild", "{}").error,
              "Only the service's administrators may build the catalogue bundle");
    // A host names administrators and the bundle's place in the settings.
    store_->SetSetting("bundleAdmins", "carol,bob");
    const std::filesystem::path elsewhere = *Folder() / "elsewhere.zip";
    store_->SetSetting("bundlePath", elsewhere.string());
    EXPECT_TRUE(Call(bob, "ClAppMidiBundleBuild", "{}").Ok());
    // The setting wins over the path in the options, and it is read at the time of the build.
    EXPECT_TRUE(std::filesystem::is_regular_file(elsewhere));
    store_->SetSetting("bundlePath", "");
    // A second handler over the same store, with no options. Bob is still known to it, since his
    // login lives in the Caller and his rights in the store's settings.
    ServiceCommands nowhere(*store_, {});
    EXPECT_EQ(nowhere.Handle(bob, "ClAppMidiBundleBuild", Jsonf::Value()).error,
              "This service has no place set for the catalogue bundle");
    Caller alice = LoggedIn("alice");
    const Answer built = Call(alice, "ClAppMidiBundleBuild", "{}");
    ASSERT_TRUE(built.Ok()) << *built.error;

    const Lumavell::Testing::TempFolder data;
    // Alice's bundle is looked for at the path from the options, not at the one the setting named
    // before.
    const std::filesystem::path bundle = *Folder() / "bundle.zip";
    Lumavell::Storage::ArchiveExtractor().ExtractZip(bundle, data.path(),
                                                     Lumavell::Storage::ArchiveExtractor::Overwrite::Always, nullptr,
                                                     std::nullopt, std::nullopt, true);
    Lumavell::Storage::LocalDb db;
    db.Init(data.path());
    // The unpacked folder is opened with the game's own LocalDb, so the documents must be where
    // the game looks for them and not merely be in the archive.
    for (std::size_t i = 0; i < hashes_.size(); ++i) {
        const auto midi = db.ReadDoc<MidiProto>("midis", hashes_[i]);
        EXPECT_EQ(midi.hash, hashes_[i]);
        EXPECT_EQ(midi.name, std::filesystem::path(RealPiecePaths()[i]).stem().string());
        EXPECT_EQ(Lumavell::Testing::GetFile(data / "WebCache" / hashes_[i]), bytes_[i]);
        // Fatal, because the next line dereferences the id.
        ASSERT_TRUE(midi.songId.has_value());
        EXPECT_TRUE(db.CheckDocExists("songs", *midi.songId));
    }
    // All pieces were stored with the same artist and album, so they must share one album document
    // instead of getting one each.
    EXPECT_EQ(Lumavell::Testing::ListNames(data / "Db" / "albums").size(), 1u);
    // A finished build must leave no partial file beside the bundle.
    EXPECT_FALSE(std::filesystem::exists(bundle.string() + ".part"));
}

INSTANTIATE_TEST_SUITE_P(Backends, ServiceCommandsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
