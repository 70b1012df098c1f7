/*
 * Drives a NetManager with no socket and no real clock. The tests play the transport's part: they
 * call OnOpen, OnMessage, OnError and OnClose with a connection's generation, then read what was
 * attempted and sent from the FakeTransport. Start makes attempt 1 and each loss makes the next,
 * so the literal generations in the tests count connections. Time moves when a test adds to `now`,
 * and a due call ends when the test then calls ExpireCalls. Callbacks write into Result objects on
 * the test's stack, which have to live until their calls have ended.
 */
#include "net/NetManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeTransport.h"
#include "net/EcdhKeyPair.h"
#include "net/ServiceCommands.h"
#include "storage/JsonText.h"
#include "toolkit/Log.h"

using namespace Lumavell::Net;
using namespace std::chrono_literals;
using Lumavell::Net::Testing::FakeTransport;

namespace {

// Nested deeper than the serializer writes.
struct Deep {
    std::unique_ptr<Deep> next;
    JSONF_MEMBERS(Deep, next)
};

// What a call's callback delivered. `calls` counts the runs, so a test can tell a callback that
// has not run from one that ran once or twice.
struct Result {
    int calls = 0;
    std::optional<std::string> error;
    Jsonf::Value data;
};

// `net` works on `transport` and is declared after it, so it is destroyed first.
class NetManagerTest : public ::testing::Test {
protected:
    NetManagerTest() {
        Systemf::Log::SetEcho(false);
        NetManager::Options options;
        // Both lambdas read the fixture's members each time they are called, so a test changes the
        // time or the identity by plain assignment, also after `net` is built.
        options.now = [this] { return now; };
        options.identity = [this] { return identity; };
        net = std::make_unique<NetManager>(transport, options);
        net->onNetErrorEvent.Subscribe([this](const std::string& e) { errors.push_back(e); });
        net->onNetStatusChangedEvent.Subscribe([this](NetStatus s) { statuses.push_back(s); });
    }
    ~NetManagerTest() override { Systemf::Log::SetEcho(true); }

    // Leaves the manager online on the latest attempt. The frames taken here are thrown away, and
    // with them the identifying call if `identity` is set.
    void Connect() {
        net->Start();
        net->OnOpen(transport.LastGeneration());
        transport.TakeFrames();
    }
    // The callback keeps a reference to `result`, so a call still pending at the end of a test has
    // to be ended by Dispose while its Result exists.
    RpcCallback Into(Result& result) {
        return [&result](std::optional<std::string> error, Jsonf::Value data) {
            ++result.calls;
            result.error = std::move(error);
            result.data = std::move(data);
        };
    }
    // Sends a call and returns the id it went out under.
    std::string Call(Result& result) {
        // Goes out through Rpc and not through Ping, so it counts as an ordinary call: its timeout
        // does not drop the connection.
        net->Rpc("ClAppPing", ServiceCommands::PingArgs(0), Into(result));
        auto frames = transport.TakeFrames();
        EXPECT_EQ(frames.size(), 1u);
        return frames.empty() ? "" : RpcWire::ParseClientRequest(net->json, frames[0].text).id;
    }
    // `rest` is pasted inside args right after the id, so it has to begin with a comma: id "x" and
    // `,"data":1` give {"id":"x","data":1}. Left empty, the answer carries neither error nor data.
    void Answer(const std::string& id, const std::string& rest = "") {
        net->OnMessage(transport.LastGeneration(),
                       R"({"id":"s","command":"SvAppHandleRpcResponse","args":{"id":")" + id + "\"" + rest + "}}");
    }
    std::vector<long> Delays() {
        std::vector<long> delays;
        for (const auto& a : transport.attempts) delays.push_back(a.delay.count());
        return delays;
    }

    NetManager::Clock::time_point now{};
    NetManager::Identity identity;
    FakeTransport transport;
    std::unique_ptr<NetManager> net;
    std::vector<std::string> errors;
    std::vector<NetStatus> statuses;
};

}  // namespace

// A call made while offline is not queued: its callback has run by the time Rpc returns, and the
// call starts no attempt of its own.
TEST_F(NetManagerTest, ACallBeforeTheFirstConnectionIsNotAvailableAtOnce) {
    net->Start();
    Result result;
    net->Rpc("ClAppPing", ServiceCommands::PingArgs(0), Into(result));
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.error, "Not available");
    EXPECT_EQ(transport.attempts.size(), 1u);  // the start-up attempt is still running
    EXPECT_TRUE(transport.frames.empty());
    EXPECT_EQ(statuses, std::vector<NetStatus>{NetStatus::CONNECTING});
}

TEST_F(NetManagerTest, AnAnswerCompletesItsCallOnceWithErrorAndData) {
    Connect();
    EXPECT_EQ(net->Status(), NetStatus::ONLINE);
    Result result;
    std::string id = Call(result);
    Answer(id, R"(,"error":"Too many","data":{"n":1})");
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.error, "Too many");
    ASSERT_NE(result.data.Find("n"), nullptr);
    // The error in an answer goes two ways, to the call's own callback and to onNetErrorEvent.
    EXPECT_EQ(errors, std::vector<std::string>{"Too many"});

    Answer(id, R"(,"data":2)");  // answered already: "rpcResponse to nothing"
    EXPECT_EQ(result.calls, 1);
    Result plain;
    Answer(Call(plain));
    EXPECT_EQ(plain.calls, 1);
    EXPECT_FALSE(plain.error);
    EXPECT_TRUE(plain.data.IsNull());
}

TEST_F(NetManagerTest, ALossFailsEveryPendingCallAndReconnectsOnce) {
    Connect();
    Result a, b, c;
    Call(a), Call(b), Call(c);
    // One failure raises both notifications; an old socket's come after.
    net->OnError(1, "reset by peer");
    // The OnError before this has already moved the manager on to generation 2, so both closes of
    // generation 1 are stale: they add no error and no third attempt.
    net->OnClose(1, 1006, "");
    net->OnClose(1, 1006, "");
    for (Result* r : {&a, &b, &c}) {
        EXPECT_EQ(r->calls, 1);
        EXPECT_EQ(r->error, "Connection closed");
    }
    // The event carries the cause of the loss, while the pending callbacks get the fixed text
    // "Connection closed".
    EXPECT_EQ(errors, std::vector<std::string>{"reset by peer"});
    ASSERT_EQ(transport.attempts.size(), 2u);
    EXPECT_EQ(transport.attempts[1].generation, 2u);
    // This is the delay for the next failure: the attempt just made waited 100, so the following
    // one would wait 200.
    EXPECT_EQ(net->CurrentRetryDelay(), 200);
    EXPECT_EQ(net->Status(), NetStatus::CONNECTING);
    EXPECT_EQ(net->PendingCount(), 0u);

    // The old connection's late answer and open change nothing.
    Result late;
    net->OnOpen(1);
    EXPECT_FALSE(net->Available());
    // One decoded byte is no usable public key, so handling this message would have raised a
    // second error. The unchanged count shows that it was dropped for its old generation.
    net->OnMessage(1, R"({"id":"s","command":"SvAppSecureHandshake","args":{"key":"AA=="}})");
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(NetManagerTest, RetryDelaysDoubleToTenSecondsAndStartOverAfterASuccess) {
    net->Start();
    // Each close names the newest generation, so none is stale. Start gives the first entry, 0,
    // and the ten closes give the other ten; doubling 6400 would make 12800, which the cap turns
    // into 10000.
    for (int i = 0; i < 10; ++i) net->OnClose(transport.LastGeneration(), 1006, "refused");
    EXPECT_EQ(Delays(), (std::vector<long>{0, 100, 200, 400, 800, 1600, 3200, 6400, 10000, 10000, 10000}));

    // A success starts the delays over.
    now += 30s;
    net->OnOpen(transport.LastGeneration());
    now += 40ms;
    // Being open for 40 ms is enough to count as a success: the next wait is 100 again and not
    // 10000.
    net->OnClose(transport.LastGeneration(), 1000, "bye");
    EXPECT_EQ(transport.attempts.back().delay, 100ms);
    EXPECT_EQ(net->CurrentRetryDelay(), 200);
}

TEST_F(NetManagerTest, ACallWaitsFifteenSecondsAtMost) {
    Connect();
    Result result;
    std::string id = Call(result);
    // Tests the exact limit: at 14999 ms the call still waits, and at 15000 it is due.
    now += 14999ms;
    net->ExpireCalls();
    EXPECT_EQ(result.calls, 0);
    now += 1ms;
    net->ExpireCalls();
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.error, "Connection closed");
    Answer(id, R"(,"data":1)");
    EXPECT_EQ(result.calls, 1);
    EXPECT_TRUE(net->Available());  // an ordinary call's timeout is not a loss
}

TEST_F(NetManagerTest, APingMeasuresTheLatencyAndAnUnansweredOneIsALoss) {
    Connect();
    net->Ping();
    auto frames = transport.TakeFrames();
    ASSERT_EQ(frames.size(), 1u);
    auto ping = RpcWire::ParseClientRequest(net->json, frames[0].text);
    EXPECT_EQ(ping.command, "ClAppPing");
    now += 42ms;
    // The fake clock starts at zero, so the ping leaves at 0 ms and is answered at 42, which gives
    // the latency below.
    Answer(ping.id, R"(,"data":0)");
    EXPECT_EQ(net->Rtt(), 42);
    EXPECT_EQ(net->Status(), NetStatus::ONLINE);

    net->Ping();
    // The same 15 seconds that end an ordinary call mean a dead connection when a ping goes
    // unanswered: an error is raised and a second attempt is made.
    now += 15s;
    net->ExpireCalls();
    EXPECT_FALSE(net->Available());
    EXPECT_EQ(transport.attempts.size(), 2u);
    EXPECT_EQ(errors, std::vector<std::string>{"ping unanswered"});
}

TEST_F(NetManagerTest, ALocalFailureFailsOnlyItsOwnCall) {
    Connect();
    Result waiting, secure;
    Call(waiting);
    // No handshake has taken place on this connection, so there is no key, and the call fails
    // before anything is sent.
    net->SecureRpc("ClAppPing", ServiceCommands::PingArgs(0), Into(secure));
    EXPECT_EQ(secure.calls, 1);
    ASSERT_TRUE(secure.error);
    EXPECT_NE(secure.error->find("No secure channel"), std::string::npos);
    Deep deep;
    Deep* last = &deep;
    // `last` moves on to each new node, so the chain ends up 21 objects deep, past the
    // serializer's limit of 16.
    for (int i = 0; i < 20; ++i) last = (last->next = std::make_unique<Deep>()).get();
    Result unwritable;
    net->Rpc("ClAppPing", deep, Into(unwritable));
    EXPECT_EQ(unwritable.calls, 1);
    EXPECT_EQ(unwritable.error, "Serializer reaches max depth: 16");
    EXPECT_TRUE(transport.frames.empty());
    EXPECT_TRUE(net->Available());
    EXPECT_EQ(transport.attempts.size(), 1u);
    EXPECT_EQ(waiting.calls, 0);
    EXPECT_EQ(net->PendingCount(), 1u);
    net->Dispose();  // before `waiting` goes: the callback points at it
    EXPECT_EQ(waiting.calls, 1);
}

TEST_F(NetManagerTest, TheSecureHandshakeKeysLaterCallsAndABadOneKeepsTheKey) {
    Connect();
    // Plays the server's side of the key exchange: it sends the public key, takes the client's key
    // from the answer and derives the channel key from the shared secret, which is the same on
    // both sides. Returns no key if the client sent nothing.
    auto handshake = [&](const EcdhKeyPair& server, const std::string& serverId) {
        std::string key;
        Jsonf::WriteBase64(key, server.PublicKey().data(), server.PublicKey().size());
        net->OnMessage(
            1, R"({"id":")" + serverId + R"(","command":"SvAppSecureHandshake","args":{"key":")" + key + R"("}})");
        auto frames = transport.TakeFrames();
        // The type is spelled out because a lambda's return statements must all deduce the same
        // type, here the optional key returned at the end.
        if (frames.empty()) return std::optional<SecureChannel::Key>();
        auto answer = RpcWire::ParseClientRequest(net->json, frames[0].text);
        EXPECT_EQ(answer.command, "ClAppHandleRpcResponse");
        EXPECT_EQ(answer.args.Find("id")->AsString(), serverId);
        auto clientKey = Jsonf::DecodeBase64(answer.args.Find("data")->Find("key")->AsString());
        EXPECT_EQ(clientKey.size(), 133u);
        return std::optional(SecureChannel::DeriveKey(server.SharedSecret(clientKey)));
    };
    auto sendSecure = [&](Result& result) {
        net->SecureRpc("ClAppMidiGet", ServiceCommands::HashArgs("h"), Into(result));
        auto frames = transport.TakeFrames();
        EXPECT_EQ(frames.size(), 1u);
        return net->json.Parse<SecureEnvelope>(frames.at(0).text);
    };

    // This key is discarded. Opening the envelope with the second one shows that a later handshake
    // replaces the key.
    handshake(EcdhKeyPair::Generate(), "s1");
    EcdhKeyPair second = EcdhKeyPair::Generate();
    auto key = handshake(second, "s2");
    ASSERT_TRUE(key);
    Result result;
    SecureEnvelope envelope = sendSecure(result);
    auto inner = RpcWire::ParseClientRequest(net->json, SecureChannel::Open(*key, envelope));
    // The request's id also travels outside the encrypted part, and the plain answer below is
    // matched to the call by it.
    EXPECT_EQ(inner.id, envelope.key);
    EXPECT_EQ(inner.command, "ClAppMidiGet");
    Answer(envelope.key, R"(,"data":"ok")");
    EXPECT_EQ(result.calls, 1);

    // A point off the curve: reported, unanswered, and the key stays.
    net->OnMessage(1, R"({"id":"s3","command":"SvAppSecureHandshake","args":{"key":"BAAA"}})");
    net->OnMessage(1, R"({"id":"s4","command":"SvAppSecureHandshake","args":{}})");
    EXPECT_TRUE(transport.TakeFrames().empty());
    EXPECT_EQ(errors.size(), 2u);
    Result again;
    // Open authenticates with the key from before the two bad handshakes, so not throwing proves
    // that the client still uses it.
    EXPECT_NO_THROW(SecureChannel::Open(*key, sendSecure(again)));
    // `again` was never answered; disposing here runs its callback while the local Result still
    // exists.
    net->Dispose();
}

TEST_F(NetManagerTest, UnknownCommandsAreIgnoredAndUnreadableMessagesReported) {
    Connect();
    net->OnMessage(1, R"({"id":"s","command":"SvAppSomethingNew","args":{"x":1}})");
    EXPECT_TRUE(errors.empty());
    // The command is known but its id is a number where a string is expected, so this is reported
    // like the text that is no JSON, and neither costs the connection.
    net->OnMessage(1, R"({"id":"s","command":"SvAppHandleRpcResponse","args":{"id":7}})");
    net->OnMessage(1, "not json");
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_TRUE(net->Available());
}

TEST_F(NetManagerTest, IdentifiesAfterEveryConnect) {
    identity.deviceId = "dev";
    Connect();  // Connect() drops the frames; look at the next connection's
    identity.userName = "ann";
    identity.password = "pw";
    net->OnClose(1, 1006, "");
    net->OnOpen(2);
    auto frames = transport.TakeFrames();
    ASSERT_EQ(frames.size(), 1u);
    auto login = RpcWire::ParseClientRequest(net->json, frames[0].text);
    EXPECT_EQ(login.command, "ClAppUserLogin");
    EXPECT_EQ(net->json.Stringify(login.args), R"({"name":"ann","password":"pw"})");

    // With no user name the device id alone decides, although the password is still set: the
    // connection identifies by ClAppHandshake instead of a log-in.
    identity.userName.clear();
    net->OnClose(2, 1006, "");
    net->OnOpen(3);
    frames = transport.TakeFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(RpcWire::ParseClientRequest(net->json, frames[0].text).command, "ClAppHandshake");
}

TEST_F(NetManagerTest, IsIdentifiedOnceTheIdentifyingCallIsAnsweredNeverWhenItIsLost) {
    std::vector<bool> identified;  // true: a user is logged in
    net->onIdentifiedEvent.Subscribe([&](bool user) { identified.push_back(user); });
    // The log-in's answers themselves, for the user page: each raised before the identification.
    std::vector<std::string> logins;
    net->onIdentifyLoginEvent.Subscribe([&](const NetManager::IdentifyLogin& login) {
        // Equal sizes mean that this log-in's own identification has not been raised yet: 0 and 0
        // at the first answer, 1 and 1 at the second.
        EXPECT_EQ(logins.size(), identified.size());
        logins.push_back(login.userName + "/" + login.password + ":" + login.error.value_or("") +
                         net->json.Stringify(login.user));
    });
    EXPECT_FALSE(net->LastIdentifyLogin().has_value());
    identity.userName = "ann";
    identity.password = "pw";
    net->Start();
    net->OnOpen(1);
    auto login = RpcWire::ParseClientRequest(net->json, transport.TakeFrames().at(0).text);
    EXPECT_TRUE(identified.empty());
    Answer(login.id, R"(,"error":"Wrong password")");  // answered: the calls go out as nobody's
    net->OnClose(1, 1006, "");
    net->OnOpen(2);
    Answer(RpcWire::ParseClientRequest(net->json, transport.TakeFrames().at(0).text).id, R"(,"data":{"name":"ann"})");

    net->OnClose(2, 1006, "");
    net->OnOpen(3);
    transport.TakeFrames();
    net->OnClose(3, 1006, "");  // lost before its answer

    identity = {};  // nobody to identify: at once
    net->OnOpen(4);
    EXPECT_TRUE(transport.TakeFrames().empty());
    EXPECT_EQ(identified, (std::vector<bool>{false, true, false}));
    // The first entry ends in "null" because a refused log-in has no user data and a null value is
    // written that way. The log-in lost on connection 3 has no entry.
    EXPECT_EQ(logins, (std::vector<std::string>{"ann/pw:Wrong passwordnull", R"(ann/pw:{"name":"ann"})"}));
    // Still the answer from connection 2: neither the lost log-in nor the connection without an
    // identity has replaced it.
    const std::optional<NetManager::IdentifyLogin> last = net->LastIdentifyLogin();
    ASSERT_TRUE(last.has_value());
    EXPECT_FALSE(last->error.has_value());
    EXPECT_EQ(last->userName, "ann");
}

TEST_F(NetManagerTest, DisposeFailsWhatWaitsAndStopsReconnecting) {
    Connect();
    Result result;
    Call(result);
    net->Dispose();
    EXPECT_EQ(result.calls, 1);
    // On a live manager this close would make a second attempt.
    net->OnClose(1, 1006, "");
    EXPECT_EQ(transport.attempts.size(), 1u);
}
