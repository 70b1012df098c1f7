/*
 * Drives a TrialOutbox attached to a real NetManager over a FakeTransport, all on the test's
 * thread. Add stores a play as a file; once a player is logged in, the outbox sends the stored
 * plays as ClAppTrialUpload requests, and the answer decides what becomes of each file. Work meant
 * for the main thread collects in posted and runs only in RunPosted, so a test can stop between an
 * answer and its effect. Call RunPosted after a connection event or answer, before checking frames
 * or files.
 */
#include "net/TrialOutbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FakeTransport.h"
#include "net/NetManager.h"
#include "net/ServiceCalls.h"
#include "storage/JsonContext.h"
#include "support/TempFolder.h"
#include "toolkit/AtomicFile.h"
#include "toolkit/FileRead.h"
#include "toolkit/Log.h"

using namespace Lumavell::Net;
using Lumavell::Net::Testing::FakeTransport;
namespace fs = std::filesystem;

namespace {

class TrialOutboxTest : public ::testing::Test {
protected:
    TrialOutboxTest() {
        Systemf::Log::SetEcho(false);
        NetManager::Options options;
        // Read when the manager asks for it, so a test can change identity before connecting and
        // get a different login.
        options.identity = [this] { return identity; };
        net = std::make_unique<NetManager>(transport, options);
        outbox = MakeOutbox();
        outbox->Attach(net.get());
    }
    // The outbox goes first because it was attached to the manager by plain pointer. The log's
    // echo is global, so it is turned back on for other tests.
    ~TrialOutboxTest() override {
        outbox.reset();
        net.reset();
        Systemf::Log::SetEcho(true);
    }

    std::unique_ptr<TrialOutbox> MakeOutbox() {
        // Each reading moves the clock on by a second, so plays added one after another get
        // distinct, rising times in their file names.
        return std::make_unique<TrialOutbox>(
            folder, [this](std::function<void()> action) { posted.push_back(std::move(action)); },
            [this] { return clock += std::chrono::seconds(1); });
    }
    // The main thread's queue: runs what was posted, as the next frame would.
    void RunPosted() {
        // An action may post another, so the batch is taken out before it runs: the vector being
        // walked stays unchanged, and new actions run in the next round.
        while (!posted.empty()) {
            auto batch = std::exchange(posted, {});
            for (auto& action : batch) action();
        }
    }
    // The plays differ only in score, which the tests use to tell them apart.
    static Trial MakeTrial(int score) {
        Trial trial;
        trial.hash = "0123456789abcdef0123456789abcdef";
        trial.score = score;
        trial.missCount = 3;
        trial.duration = 83456;
        return trial;
    }
    // Connects, answers the login and lets the main thread run.
    void ConnectAndIdentify() {
        // Only the first connection needs Start. After a loss the manager has already begun a new
        // attempt, and opening that one is enough.
        if (transport.LastGeneration() == 0) net->Start();
        net->OnOpen(transport.LastGeneration());
        RunPosted();
        auto frames = Requests();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_EQ(frames[0].command, "ClAppUserLogin");
        Answer(frames[0].id, R"(,"data":{"name":"ann"})");
        RunPosted();
    }
    // Each call returns only the requests sent since the last one, so an empty result means that
    // nothing new went out.
    std::vector<RpcWire::ClientRequest> Requests() {
        std::vector<RpcWire::ClientRequest> requests;
        for (const auto& frame : transport.TakeFrames())
            requests.push_back(RpcWire::ParseClientRequest(net->json, frame.text));
        return requests;
    }
    // The rest is raw JSON placed right after the id, so it must start with a comma: with
    // ,"data":0 the args become {"id":"7","data":0} for id 7. Left empty, it makes a bare
    // acknowledgement.
    void Answer(const std::string& id, const std::string& rest = "") {
        net->OnMessage(transport.LastGeneration(),
                       R"({"id":"s","command":"SvAppHandleRpcResponse","args":{"id":")" + id + "\"" + rest + "}}");
    }
    static std::string PlayIdOf(const RpcWire::ClientRequest& request) {
        const Jsonf::Value* id = request.args.Find("playId");
        return id && id->IsString() ? std::string(id->AsString()) : "";
    }
    static int ScoreOf(const RpcWire::ClientRequest& request) {
        return static_cast<int>(request.args.Find("score")->AsNumber());
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    Lumavell::Testing::TempFolder temp;
    fs::path folder = temp / "Outbox";
    // 56 years of 365 days are 20440 days after 1970-01-01. The 14 leap days up to 2024 are not
    // counted, so this is 2025-12-18 rather than 2026-01-01, and the first reading gives 00:00:01
    // of that day.
    TrialOutbox::SystemClock::time_point clock{std::chrono::hours(24 * 365 * 56)};
    std::vector<std::function<void()>> posted;
    NetManager::Identity identity{"ann", "pw", "device-1"};
    FakeTransport transport;
    std::unique_ptr<NetManager> net;
    std::unique_ptr<TrialOutbox> outbox;
};

}  // namespace

TEST_F(TrialOutboxTest, APlayMadeOfflineIsSentAfterTheNextIdentifyAndRemovedOnlyOnItsAck) {
    const fs::path file = outbox->Add(MakeTrial(100));
    const std::string name = file.filename().string();
    // The first 21 characters are the time and the dash; the play id follows.
    EXPECT_EQ(name.substr(0, 21), "20251218T000001.000Z-");
    ASSERT_TRUE(TrialOutbox::PlayIdOfFileName(name));
    // The id is stored in the file as well as in its name, and the two must agree.
    EXPECT_EQ(net->json.Parse<TrialUpload>(Systemf::ReadFileText(file)),
              (TrialUpload{MakeTrial(100), *TrialOutbox::PlayIdOfFileName(name)}));
    EXPECT_TRUE(transport.frames.empty());

    // Open, and the device known, but nobody logged in: the service keeps
    // plays for players only, so it waits.
    identity.userName.clear();
    net->Start();
    net->OnOpen(transport.LastGeneration());
    RunPosted();
    auto frames = Requests();
    ASSERT_EQ(frames.size(), 1u);
    // Without a user name the manager introduces the device with a handshake instead of logging
    // in.
    EXPECT_EQ(frames[0].command, "ClAppHandshake");
    Answer(frames[0].id);
    RunPosted();
    EXPECT_TRUE(Requests().empty());

    // The player logs in on this connection.
    ServiceCalls calls(*net, {});
    // This login is made by a direct call, not by the manager on connecting, and must start the
    // sending just the same.
    calls.ClAppUserLogin("ann", "pw", {});
    Answer(Requests().at(0).id, R"(,"data":{"name":"ann"})");
    RunPosted();
    frames = Requests();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].command, "ClAppTrialUpload");
    EXPECT_EQ(PlayIdOf(frames[0]), *TrialOutbox::PlayIdOfFileName(name));
    EXPECT_EQ(net->json.Stringify(frames[0].args).substr(0, 14), R"({"withdrew":fa)");
    EXPECT_TRUE(fs::exists(file));

    // The main thread's action for the ack is dropped (a level unload clears
    // the queue): the next answered ping applies it.
    Answer(frames[0].id);
    // The answer has been received but its effect is lost, so the file is still there.
    posted.clear();
    EXPECT_TRUE(fs::exists(file));
    net->Ping();
    Answer(Requests().at(0).id, R"(,"data":0)");
    RunPosted();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(outbox->InFlight(), 0u);
}

TEST_F(TrialOutboxTest, WaitingPlaysGoOldestFirstAFewAtATime) {
    for (int score = 1; score <= 6; ++score) outbox->Add(MakeTrial(score));
    ConnectAndIdentify();
    auto frames = Requests();
    ASSERT_EQ(frames.size(), TrialOutbox::MAX_IN_FLIGHT);
    std::vector<int> sent;
    for (const auto& f : frames) sent.push_back(ScoreOf(f));
    // Four may be in flight, so 5 and 6 stay behind.
    EXPECT_EQ(sent, (std::vector<int>{1, 2, 3, 4}));

    // The third is answered first: acknowledgements may come in any order, and each frees one
    // place, here for 5.
    Answer(frames[2].id);
    RunPosted();
    auto next = Requests();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(ScoreOf(next[0]), 5);
    // A play made while online goes behind those waiting.
    outbox->Add(MakeTrial(7));
    // 1, 2, 4 and 5 are still unanswered, so no place is free for 7.
    EXPECT_TRUE(Requests().empty());
    for (const auto& f : {frames[0], frames[1], frames[3], next[0]}) Answer(f.id);
    RunPosted();
    std::vector<int> rest;
    for (const auto& f : Requests()) rest.push_back(ScoreOf(f));
    EXPECT_EQ(rest, (std::vector<int>{6, 7}));
    // Both are already sent: a play counts as waiting until its acknowledgement has been applied.
    EXPECT_EQ(outbox->Waiting().size(), 2u);
}

TEST_F(TrialOutboxTest, ALostConnectionKeepsThePlayForTheNextOneWithTheSamePlayId) {
    outbox->Add(MakeTrial(1));
    ConnectAndIdentify();
    auto first = Requests();
    ASSERT_EQ(first.size(), 1u);
    // Lost mid-send: whether the service stored it is unknown, so it stays.
    net->OnError(transport.LastGeneration(), "reset by peer");
    RunPosted();
    EXPECT_EQ(outbox->Waiting().size(), 1u);
    // The lost request no longer takes up a place, or the play could not be sent again.
    EXPECT_EQ(outbox->InFlight(), 0u);
    ASSERT_EQ(transport.attempts.size(), 2u);  // reconnecting

    ConnectAndIdentify();
    auto again = Requests();
    ASSERT_EQ(again.size(), 1u);
    // The id comes from the stored play, not from the sending, so the service can recognise a
    // repeat of one it already has.
    EXPECT_EQ(PlayIdOf(again[0]), PlayIdOf(first[0]));
    Answer(again[0].id);
    RunPosted();
    EXPECT_TRUE(outbox->Waiting().empty());
}

TEST_F(TrialOutboxTest, ARefusedPlayIsSetAsideAndADamagedFileMovedAsideWithoutHoldingUpTheOthers) {
    const fs::path refused = outbox->Add(MakeTrial(1));
    // A file cut short, one that is no object, and one whose playId is not its name's.
    const std::string id = std::string(32, 'a');
    // The times .500 to .700 lie between those of the two added plays, so the outbox meets the
    // damaged files before the good one and has to get past them.
    Systemf::WriteFileAtomically(folder / ("20251218T000001.500Z-" + id + ".json"), R"({"withdrew":false,"ha)");
    Systemf::WriteFileAtomically(folder / ("20251218T000001.600Z-" + std::string(32, 'b') + ".json"), "[1,2]");
    Systemf::WriteFileAtomically(folder / ("20251218T000001.700Z-" + std::string(32, 'c') + ".json"),
                                 net->json.Stringify(TrialUpload{MakeTrial(9), id}));
    const fs::path good = outbox->Add(MakeTrial(2));
    Systemf::WriteFileAtomically(folder / "notes.txt", "not a trial");

    ConnectAndIdentify();
    auto frames = Requests();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(ScoreOf(frames[0]), 1);
    EXPECT_EQ(ScoreOf(frames[1]), 2);
    Answer(frames[0].id, R"(,"error":"The counts do not match the chart")");
    Answer(frames[1].id);
    RunPosted();
    EXPECT_TRUE(outbox->Waiting().empty());
    // The ending is added to the whole name, giving one that ends in .json.refused.
    EXPECT_TRUE(fs::exists(fs::path(refused) += ".refused"));
    EXPECT_FALSE(fs::exists(good));
    int movedAside = 0;
    for (const std::string& name : Names()) movedAside += name.find(".corrupt-") != std::string::npos;
    // Just the three damaged files: notes.txt is neither sent nor moved.
    EXPECT_EQ(movedAside, 3);

    // Neither is sent again on the next connection.
    net->OnClose(transport.LastGeneration(), 1006, "");
    ConnectAndIdentify();
    EXPECT_TRUE(Requests().empty());
}

TEST_F(TrialOutboxTest, ANewRunSendsWhatTheLastOneLeftAndAClosedOutboxIgnoresLateAnswers) {
    outbox->Add(MakeTrial(1));
    outbox->Add(MakeTrial(2));
    // A write killed halfway leaves a temporary, which the next run removes.
    Systemf::AtomicFileWriter torn(folder / "20251218T000009.000Z-ffffffffffffffffffffffffffffffff.json");
    // The writer is not finished and lives until the end of the test, so its temporary is on disk
    // when the outbox connects. Two requests below mean that it was not taken for a play.
    torn.Write("{\"withd");
    ConnectAndIdentify();
    auto frames = Requests();
    ASSERT_EQ(frames.size(), 2u);

    // The game quits with both in flight: nothing is removed, nothing posted.
    outbox.reset();
    // The manager still holds the request, so its callback runs after the outbox is gone and must
    // do nothing.
    Answer(frames[0].id);
    EXPECT_TRUE(posted.empty());

    outbox = MakeOutbox();
    outbox->Attach(net.get());
    net->OnClose(transport.LastGeneration(), 1006, "");
    // The new outbox finds both plays by their files alone.
    EXPECT_EQ(outbox->Waiting().size(), 2u);
    ConnectAndIdentify();
    auto again = Requests();
    ASSERT_EQ(again.size(), 2u);
    // Same order and same id as in the run before.
    EXPECT_EQ(PlayIdOf(again[0]), PlayIdOf(frames[0]));
    for (const auto& f : again) Answer(f.id);
    RunPosted();
    EXPECT_TRUE(outbox->Waiting().empty());
}
