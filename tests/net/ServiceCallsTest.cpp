/*
 * Tests the typed service calls against a fake transport, with no network and no server. One test
 * compares the exact frame sent by each call. Another feeds answers back through NetManager and
 * checks the record or error that reaches the callback. The last covers errors that don't come
 * from reading an answer: one reported by the service, a connection lost during a call and a call
 * made without a connection. The fixture links the two directions by remembering the random id of
 * the last request, which an answer must repeat.
 */
#include "net/ServiceCalls.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeTransport.h"
#include "toolkit/Log.h"

using namespace Lumavell::Net;
using Lumavell::Net::Testing::FakeTransport;

namespace {

// Every test starts with an open connection and no frames waiting.
class ServiceCallsTest : public ::testing::Test {
protected:
    ServiceCallsTest() {
        // Echo is a global setting of the log, so the destructor turns it back on for the tests
        // that follow.
        Systemf::Log::SetEcho(false);
        net.Start();
        // Events carry the generation of the connection they belong to, so the fixture passes the
        // transport's latest one.
        net.OnOpen(transport.LastGeneration());
        // Drops anything sent while connecting, because SentFrame expects exactly one frame.
        transport.TakeFrames();
    }
    ~ServiceCallsTest() override { Systemf::Log::SetEcho(true); }

    // The one frame sent since the last look, with its random id replaced by "ID".
    std::string SentFrame() {
        auto frames = transport.TakeFrames();
        EXPECT_EQ(frames.size(), 1u);
        // The count check above records a failure without stopping, so this return keeps frames[0]
        // from reading an empty vector.
        if (frames.empty()) return "";
        // Kept for Answer, which has to name the request it replies to.
        lastId = RpcWire::ParseClientRequest(net.json, frames[0].text).id;
        std::string text = frames[0].text;
        // Replaces the first occurrence only, which is the id member because it leads the frame.
        text.replace(text.find(lastId), lastId.size(), "ID");
        return text;
    }
    // Answers the last sent call; `rest` follows its id inside the args.
    void Answer(const std::string& rest) {
        // Called for its side effect of setting lastId. It takes the frame, so a test that has
        // already called SentFrame for a request can't call Answer for it afterwards.
        SentFrame();
        // The text in rest must begin with a comma, as it continues the args object: passing
        // ,"data":5 gives args of {"id":"<lastId>","data":5}. The outer id "s" is the message's
        // own and plays no part in finding the call.
        net.OnMessage(transport.LastGeneration(),
                      R"({"id":"s","command":"SvAppHandleRpcResponse","args":{"id":")" + lastId + "\"" + rest + "}}");
    }

    // Members are constructed in this order and destroyed in reverse. NetManager is built on the
    // transport and ServiceCalls on the manager, so the three can't be reordered.
    FakeTransport transport;
    NetManager net{transport};
    // These values reappear in the expected version check and error report, with LinuxPlayer in
    // lower case.
    ServiceCalls calls{net,
                       ClientInfo{"0.1.0", "LinuxPlayer", 48000, 512, "pc", "box", "Linux 6", "x86_64", "OpenGLCore"}};
    std::string lastId;
};

}  // namespace

TEST_F(ServiceCallsTest, EachMethodSendsItsCommandAndArgumentsByteForByte) {
    Trial trial;
    trial.hash = "0123456789abcdef0123456789abcdef";
    trial.score = 12;
    trial.accuracy = 0.9783f;
    trial.duration = 83456;
    TrialUpload upload;
    // Copies the Trial part into the derived record, so the two uploads differ only in playId.
    // That member has to come last, and be absent from the upload of a plain Trial.
    static_cast<Trial&>(upload) = trial;
    upload.playId = "ffeeddccbbaa99887766554433221100";
    // Each pair is a call and its expected frame. An empty callback is accepted, and several calls
    // take none at all; they still get an id like the others.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { calls.ClAppCheckVersion({}); },
         R"({"id":"ID","command":"ClAppCheckVersion","args":{"version":"0.1.0","platform":"android","runtime":"linuxplayer"}})"},
        {[&] { calls.ClAppMidiListQuery("bach \"fugue\"", 1, {}); },
         R"({"id":"ID","command":"ClAppMidiListQuery","args":{"query":"bach \"fugue\"","page":1}})"},
        {[&] { calls.ClAppTranslate("Play", "fr", "ui", {}); },
         R"({"id":"ID","command":"ClAppTranslate","args":{"src":"Play","lang":"fr","namespace":"ui"}})"},
        {[&] { calls.ClAppMidiAction("h", "love", 0); },
         R"({"id":"ID","command":"ClAppMidiAction","args":{"hash":"h","action":"love","value":0}})"},
        {[&] { calls.ClAppTrialUpload(trial); },
         R"({"id":"ID","command":"ClAppTrialUpload","args":{"withdrew":false,"hash":"0123456789abcdef0123456789abcdef",)"
         R"("score":12,"combo":0,"accuracy":0.9783,"duration":83456,"perfectCount":0,"greatCount":0,"goodCount":0,)"
         R"("badCount":0,"missCount":0,"version":3}})"},
        {[&] { calls.ClAppTrialUpload(upload); },
         R"({"id":"ID","command":"ClAppTrialUpload","args":{"withdrew":false,"hash":"0123456789abcdef0123456789abcdef",)"
         R"("score":12,"combo":0,"accuracy":0.9783,"duration":83456,"perfectCount":0,"greatCount":0,"goodCount":0,)"
         R"("badCount":0,"missCount":0,"version":3,"playId":"ffeeddccbbaa99887766554433221100"}})"},
        {[&] { calls.ClAppErrorReport("boom", "at x", true); },
         R"({"id":"ID","command":"ClAppErrorReport","args":{"version":"0.1.0","message":"boom","stack":"at x",)"
         R"("exception":true,"platform":"android","runtime":"linuxplayer","sampleRate":48000,"bufferSize":512,)"
         R"("model":"pc","name":"box","os":"Linux 6","cpu":"x86_64","gpu":"OpenGLCore"}})"},
        {[&] { calls.ClAppMidiBundleBuild(); }, R"({"id":"ID","command":"ClAppMidiBundleBuild","args":{}})"},
    };
    // Taking the frame after each call leaves the queue empty for the next one. The requests stay
    // unanswered, since only the sending side matters here.
    for (const auto& [call, expected] : cases) {
        call();
        EXPECT_EQ(SentFrame(), expected);
    }
    EXPECT_EQ(ServiceCalls::GetPlatform(), "android");
}

TEST_F(ServiceCallsTest, ResultsAreReadIntoRecordsAndDamagedOnesFailTheCall) {
    using Api = Lumavell::Storage::Protos::Api::MidiRecordProto;
    // One row of the table: a call, the data the service returns, and either an error or a summary
    // to expect. The calls deliver different record types, so each row's lambda reduces its record
    // to a string, which lets one loop check them all.
    struct Case {
        // Starts the call and hands its outcome to the given function as an optional error and a
        // summary.
        std::function<void(std::function<void(std::optional<std::string>, std::string)>)> call;
        std::string data;
        std::string error;    // prefix of the error text; empty: success
        std::string summary;  // of the record read, on success
    };
    // Joins the parts with a bar, from left to right: "2", "Gavotte", "7" become 2|Gavotte|7. The
    // bar is added only once there is text, so empty parts at the front leave no trace, while one
    // in the middle shows as two bars.
    auto join = [](const auto&... parts) {
        std::string s;
        ((s += (s.empty() ? "" : "|"), s += parts), ...);
        return s;
    };
    const std::string h = "0123456789abcdef0123456789abcdef";
    const std::vector<Case> cases = {
        // Version: the members read, others ignored.
        {[&](auto done) {
             // The unknown member "extra" must not disturb the reading of the two known ones.
             calls.ClAppCheckVersion(
                 [done, join](auto e, ServiceCalls::VersionProto v) { done(e, join(v.androidVersion, v.iosBetaUrl)); });
         },
         R"({"androidVersion":"1.2.40","iosBetaUrl":"https://x/b","extra":[1]})", "", "1.2.40|https://x/b"},
        {[&](auto done) { calls.ClAppCheckVersion([done](auto e, auto) { done(e, ""); }); }, R"([])",
         "Unexpected answer to ClAppCheckVersion: expected a version object, found a JSON list", ""},
        // User: the record and the whole object.
        {[&](auto done) {
             // WithTree delivers both the typed record and the JSON object it was read from. Here
             // "level" is looked up in the tree, and the missing avatar shows as a dash because
             // the field is optional.
             calls.ClAppUserLogin("ann", "pw", [done, join](auto e, ServiceCalls::WithTree<ServiceCalls::UserProto> u) {
                 done(e,
                      join(u.record.name, u.record.avatarUrl.value_or("-"), u.tree.Find("level") ? "tree" : "no tree"));
             });
         },
         R"({"name":"ann","level":3})", "", "ann|-|tree"},
        {[&](auto done) { calls.ClAppUserLogin("a", "p", [done](auto e, auto) { done(e, ""); }); }, R"({"name":null})",
         "Unexpected answer to ClAppUserLogin: the user object has no name", ""},
        // MIDI list: nested records; a damaged entry fails the whole call.
        {[&](auto done) {
             // The indexes are guarded because this also runs if the call fails and the list is
             // empty; the test should then report a mismatch and not crash. In the failing rows
             // below, entries are counted from 0, so the 3 after one good object is entry 1.
             calls.ClAppMidiListQuery("q", 0, [done, join](auto e, std::vector<ServiceCalls::MidiProto> list) {
                 done(e, join(std::to_string(list.size()),
                              list.size() < 2 || !list[1].song ? "" : list[1].song->name.value_or(""),
                              list.size() < 2 ? "" : std::to_string(list[1].trialCount)));
             });
         },
         R"([{"hash":"a"},{"hash":"b","song":{"name":"Gavotte","track":2},"trialCount":7}])", "", "2|Gavotte|7"},
        {[&](auto done) { calls.ClAppMidiListQuery("q", 0, [done](auto e, auto) { done(e, ""); }); },
         R"([{"hash":"a"},3])", "Unexpected answer to ClAppMidiListQuery: entry 1 is a JSON number, not an object", ""},
        {[&](auto done) { calls.ClAppMidiListQuery("q", 0, [done](auto e, auto) { done(e, ""); }); },
         R"([{"trialCount":1e12}])", "Unexpected answer to ClAppMidiListQuery: entry 0: ", ""},
        {[&](auto done) { calls.ClAppMidiListQuery("q", 0, [done](auto e, auto) { done(e, ""); }); }, "null",
         "Unexpected answer to ClAppMidiListQuery: expected a list of MIDI records, found a JSON null", ""},
        // One MIDI: the record and the object to store unchanged.
        {[&](auto done) {
             // The member "unknown" has to survive in the tree, so that storing the object loses
             // nothing the service sent.
             calls.ClAppMidiGet(h, [done, join](auto e, ServiceCalls::WithTree<ServiceCalls::MidiProto> m) {
                 done(e, join(m.record._id.value_or(""), m.tree.Find("unknown") ? "kept" : "lost"));
             });
         },
         R"({"_id":"m1","unknown":true})", "", "m1|kept"},
        // Download address: only web addresses.
        {[&](auto done) { calls.ClAppMidiDownload(h, [done](auto e, std::string url) { done(e, url); }); },
         R"("https://example.org/midi/a.mid")", "", "https://example.org/midi/a.mid"},
        {[&](auto done) { calls.ClAppMidiDownload(h, [done](auto e, std::string url) { done(e, url); }); },
         R"("file:///etc/passwd")",
         "Unexpected answer to ClAppMidiDownload: the download address is no http or https address", ""},
        {[&](auto done) { calls.ClAppMidiDownload(h, [done](auto e, std::string url) { done(e, url); }); }, "42",
         "Unexpected answer to ClAppMidiDownload: expected a download address, found a JSON number", ""},
        // Ranking entries.
        {[&](auto done) {
             // The answer leaves out withdrew, which must read as false and shows as a dash.
             // to_string prints six decimals, hence 0.950000 for 0.95.
             calls.ClAppMidiRecordList(h, 0, [done, join](auto e, std::vector<Api> list) {
                 done(e, list.empty() ? ""
                                      : join(list[0].userName, list[0].grade, std::to_string(list[0].score),
                                             std::to_string(list[0].accuracy), list[0].withdrew ? "w" : "-"));
             });
         },
         R"([{"userName":"ann","grade":"S","score":12345,"accuracy":0.95,"performance":1.5}])", "",
         "ann|S|12345|0.950000|-"},
        {[&](auto done) { calls.ClAppMidiRecordList(h, 0, [done](auto e, auto) { done(e, ""); }); },
         R"([{"userName":"ann","score":"lots"}])", "Unexpected answer to ClAppMidiRecordList: entry 0: ", ""},
        // Comment list.
        {[&](auto done) {
             // The comment's text arrives with its tags untouched. There are two grades, one of
             // the list (B) and one inside the comment's data (A), and the summary shows both so
             // that mixing them up would be noticed.
             calls.ClAppMidiCommentList(h, [done, join](auto e, ServiceCalls::MidiCommentListProto c) {
                 done(e, join(std::to_string(c.comments.size()), c.canComment ? "can" : "cannot", c.trialGrade,
                              c.comments.empty() ? "" : c.comments[0].text + "/" + c.comments[0].data.trialGrade));
             });
         },
         R"({"comments":[{"userName":"ann","date":"2026-12-24 10:00","text":"<b>hi</b>","data":{"trialGrade":"A"}}],)"
         R"("canComment":true,"trialGrade":"B"})",
         "", "1|can|B|<b>hi</b>/A"},
        {[&](auto done) {
             // Creating a comment is answered with a comment list as well. An empty list is a
             // valid result, unlike the object in place of a list in the next row.
             calls.ClAppMidiCommentCreate(h, "x", [done](auto e, ServiceCalls::MidiCommentListProto c) {
                 done(e, std::to_string(c.comments.size()));
             });
         },
         R"({"comments":[]})", "", "0"},
        {[&](auto done) { calls.ClAppMidiCommentList(h, [done](auto e, auto) { done(e, ""); }); },
         R"({"comments":{"0":{}}})",
         "Unexpected answer to ClAppMidiCommentList: the comment list object has no list of comments", ""},
        {[&](auto done) { calls.ClAppMidiCommentList(h, [done](auto e, auto) { done(e, ""); }); },
         R"({"comments":[{"data":"A"}]})", "Unexpected answer to ClAppMidiCommentList: entry 0: ", ""},
        // Translation and ping.
        {[&](auto done) { calls.ClAppTranslate("Play", "fr", "ui", [done](auto e, std::string t) { done(e, t); }); },
         R"("Jouer")", "", "Jouer"},
        {[&](auto done) {
             // The time comes back as a number; the same digits in a string are refused in the
             // following row.
             calls.ClAppPing(5, [done](auto e, double t) { done(e, std::to_string(static_cast<int>(t))); });
         },
         "5", "", "5"},
        {[&](auto done) { calls.ClAppPing(5, [done](auto e, auto) { done(e, ""); }); }, R"("5")",
         "Unexpected answer to ClAppPing: expected the echoed time, found a JSON string", ""},
    };
    // Runs every row over the same connection, one request and one answer at a time.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i) + ": " + cases[i].data);
        // Declared inside the loop so that no result of the previous row can satisfy this one. The
        // callback refers to these locals, so the answer has to arrive within the same round.
        int calledTimes = 0;
        std::optional<std::string> error;
        std::string summary;
        cases[i].call([&](std::optional<std::string> e, std::string s) {
            ++calledTimes;
            error = std::move(e);
            summary = std::move(s);
        });
        // The callback runs during this call, which is why the results can be checked straight
        // away.
        Answer(",\"data\":" + cases[i].data);
        // Catches both a callback that is lost and one that fires twice, for instance once for the
        // error and once more for the record.
        EXPECT_EQ(calledTimes, 1);
        if (cases[i].error.empty()) {
            // The streamed text is evaluated only when the check fails, which is exactly when the
            // error holds a value.
            EXPECT_FALSE(error) << *error;
            EXPECT_EQ(summary, cases[i].summary);
        } else {
            // Must stop the test here, since the next line reads the optional.
            ASSERT_TRUE(error);
            // Compares only the beginning. Rows ending in "entry 0: " fix the call and the entry
            // at fault but leave the wording of the detail open; a row with a full sentence would
            // still accept text added after it.
            EXPECT_EQ(error->substr(0, cases[i].error.size()), cases[i].error);
        }
    }
}

TEST_F(ServiceCallsTest, TheServicesErrorAndALostConnectionReachTheCallerUnread) {
    std::vector<std::optional<std::string>> errors;
    calls.ClAppMidiRecordList("h", 0, [&](auto e, std::vector<ServiceCalls::MidiRecordProto> list) {
        // The answer below carries both an error and a readable record. The error wins, and the
        // data is not passed on.
        EXPECT_TRUE(list.empty());
        errors.push_back(e);
    });
    // The service's own text reaches the caller without the "Unexpected answer to" prefix, which
    // is kept for answers that can't be read.
    Answer(R"(,"error":"No such MIDI","data":[{"userName":"x"}])");
    // Stays unanswered, so it is still pending when the connection closes and must be failed then.
    calls.ClAppMidiCommentList("h", [&](auto e, auto) { errors.push_back(e); });
    transport.TakeFrames();
    // 1006 is the WebSocket code for a connection that ended without a close frame. The reason
    // "gone" is not what the caller sees; a pending call gets "Connection closed".
    net.OnClose(transport.LastGeneration(), 1006, "gone");
    calls.ClAppMidiGet("h", [&](auto e, auto) { errors.push_back(e); });  // not connected: at once
    // The order matters too: each callback has run by the time the next step begins, so the errors
    // line up with the three situations.
    EXPECT_EQ(errors, (std::vector<std::optional<std::string>>{"No such MIDI", "Connection closed", "Not available"}));
}
