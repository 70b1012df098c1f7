// One connection's calls without a socket: what comes back for each kind of
// frame, the order of answers, the caller's state, and the key agreement with
// the encrypted envelope, driven by the client's own wire code.

#include "server/front/RpcSession.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "StubService.h"
#include "net/EcdhKeyPair.h"
#include "net/RpcWire.h"
#include "net/SecureChannel.h"
#include "storage/JsonText.h"
#include "toolkit/Log.h"

namespace Lumavell::Server::Front {
namespace {

using Testing::StubHandler;
namespace RpcWire = Net::RpcWire;

// Collects what the session sends; Wait blocks until `count` frames came.
struct Outbox {
    // Sessions may send from a pool thread while the test thread reads, so frames changes only
    // under the mutex.
    void Push(std::string text) {
        std::lock_guard lock(mutex);
        frames.push_back(std::move(text));
        changed.notify_all();
    }
    // Gives up after 10 seconds and returns whatever has come, so callers check the size before
    // they index. The result is a copy of all frames since the start, not just the new ones:
    // Wait(6) after Wait(2) repeats the first two.
    std::vector<std::string> Wait(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return frames.size() >= count; });
        return frames;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> frames;
};

class RpcSessionTest : public ::testing::Test {
protected:
    std::shared_ptr<RpcSession> MakeSession(bool handshake = false, std::size_t maxQueued = 64) {
        RpcSession::Options options;
        options.secureHandshake = handshake;
        options.maxQueued = maxQueued;
        Caller caller;
        caller.address = "192.0.2.7";
        return std::make_shared<RpcSession>(
            handler, pool, caller, [this](std::string t) { outbox.Push(std::move(t)); }, options);
    }

    // The answered id, error and data of one "SvAppHandleRpcResponse" frame.
    RpcWire::RpcResponse Read(const std::string& frame) {
        // Expects an RPC response; a frame with another command fails the test here but is still
        // read on.
        RpcWire::ServerMessage message = RpcWire::ParseServerMessage(json, frame);
        EXPECT_EQ(message.command, RpcWire::SV_HANDLE_RPC_RESPONSE);
        return RpcWire::ReadRpcResponse(message.args);
    }

    StubHandler handler;
    WorkerPool pool{4};
    Outbox outbox;
    Jsonf::JsonContext json;
    // Its destructor turns the echo back on even when a failed ASSERT leaves the test early.
    struct Quiet {
        Quiet() { Systemf::Log::SetEcho(false); }
        ~Quiet() { Systemf::Log::SetEcho(true); }
    } quiet;
};

// Only a string id earns an answer: the frame with the number 7 as its id is dropped like the one
// with none.
TEST_F(RpcSessionTest, AnswersEachMalformedRequestThatNamesAnIdAndIgnoresTheRest) {
    struct Case {
        const char* frame;
        const char* error;  // nullptr: no answer at all
    };
    const Case cases[] = {
        {"not json", nullptr},
        {"[1,2]", nullptr},
        {R"({"command":"ClAppPing","args":{}})", nullptr},
        {R"({"id":7,"command":"ClAppPing","args":{}})", nullptr},
        {R"({"id":"a","args":{}})", "The request lacks the member command"},
        {R"({"id":"b","command":3,"args":{}})", "The request's command is a number, not a string"},
        {R"({"id":"c","command":"ClAppPing"})", "The request lacks the member args"},
        {R"({"id":"d","command":"ClAppPing","args":[1]})", "The request's args is a list, not an object or null"},
        {R"({"id":"e","command":"ClAppNoSuch","args":{}})", "Unknown command ClAppNoSuch"},
        {R"({"id":"f","command":"Throw","args":null})", "the stub fails on purpose"},
        {R"({"id":"g","command":"ClAppPing","args":{"time":"x"}})", "ClAppPing needs a number time"},
    };
    auto session = MakeSession();
    // Holds the texts of the answered cases only, 7 of the 11. An unwanted answer to a silent case
    // would push the later frames out of step with this list.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        session->Process(c.frame);
        if (c.error) expected.push_back(c.error);
    }
    auto frames = outbox.Wait(expected.size());
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        RpcWire::RpcResponse answer = Read(frames[i]);
        EXPECT_EQ(answer.error.value_or("(none)"), expected[i]) << frames[i];
        // An error answer carries no data beside its text.
        EXPECT_TRUE(answer.data.IsNull());
    }
}

TEST_F(RpcSessionTest, AnswerCarriesTheRequestIdAndTheHandlersData) {
    auto session = MakeSession();
    session->Process(R"({"id":"abcdefgh.ijk","command":"ClAppPing","args":{"time":42}})");
    auto frames = outbox.Wait(1);
    ASSERT_EQ(frames.size(), 1u);
    RpcWire::ServerMessage message = RpcWire::ParseServerMessage(json, frames[0]);
    EXPECT_EQ(message.id.size(), 12u);  // the service's own fresh id
    RpcWire::RpcResponse answer = RpcWire::ReadRpcResponse(message.args);
    EXPECT_EQ(answer.id, "abcdefgh.ijk");
    EXPECT_FALSE(answer.error);
    EXPECT_EQ(answer.data, Jsonf::Value(42));
}

// The pool has four workers, so calls handed to it independently could overtake each other. The
// numbered ids show that one session's calls keep their order, and the names show that the login
// takes effect for the calls queued after it, not for the one before.
TEST_F(RpcSessionTest, QueuedRequestsAreAnsweredInOrderAndShareTheCallersState) {
    handler.users["ann"] = "pw";
    auto session = MakeSession();
    session->OnFrame(R"({"id":"w0","command":"WhoAmI","args":null})");
    session->OnFrame(R"({"id":"login","command":"ClAppUserLogin","args":{"name":"ann","password":"pw"}})");
    constexpr int calls = 50;
    for (int i = 1; i <= calls; ++i) {
        session->OnFrame(R"({"id":"w)" + std::to_string(i) + R"(","command":"WhoAmI","args":null})");
    }
    auto frames = outbox.Wait(calls + 2);
    ASSERT_EQ(frames.size(), calls + 2u);
    EXPECT_EQ(Read(frames[0]).data, Jsonf::Value("@192.0.2.7"));
    EXPECT_EQ(Read(frames[1]).id, "login");
    for (int i = 1; i <= calls; ++i) {
        // Frames 0 and 1 answer w0 and the login, so call i is found at i + 1: w1 at 2, w50 at 51.
        RpcWire::RpcResponse answer = Read(frames[i + 1]);
        EXPECT_EQ(answer.id, "w" + std::to_string(i));
        EXPECT_EQ(answer.data, Jsonf::Value("ann@192.0.2.7"));
    }
}

// The limit of 2 includes the call being run: b1 is in the handler, b2 waits behind it, and the
// third request is turned away.
TEST_F(RpcSessionTest, RequestsBeyondTheQueueAreRefusedAtOnce) {
    auto session = MakeSession(false, 2);
    session->OnFrame(R"({"id":"b1","command":"Block","args":null})");
    handler.WaitBlocked(1);
    session->OnFrame(R"({"id":"b2","command":"Block","args":null})");
    session->OnFrame(R"({"id":"over","command":"ClAppPing","args":{"time":1}})");
    session->OnFrame("garbage");  // refused silently: no id to answer
    // Both Block calls are still held here, so the refusal arrives ahead of their answers instead
    // of waiting its turn.
    auto refused = outbox.Wait(1);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(Read(refused[0]).id, "over");
    EXPECT_EQ(Read(refused[0]).error, std::string(RpcSession::TOO_MANY_REQUESTS));
    // Releasing the handler lets b1 and b2 finish, which makes 1 + 2 = 3 frames; the garbage adds
    // none.
    handler.Release();
    EXPECT_EQ(outbox.Wait(3).size(), 3u);
}

// The client's side of the agreement, as NetManager does it.
struct ClientKey {
    Net::EcdhKeyPair pair = Net::EcdhKeyPair::Generate();
    Net::SecureChannel::Key key{};

    // The answer to the service's handshake request; derives our key.
    std::string Answer(const Jsonf::JsonContext& json, const std::string& handshakeFrame) {
        // The key comes from our private half and the public key in the service's request. The
        // reply carries our public key, so the service can derive the same secret, and names
        // request.id, by which the session matches it to its request. Call this before Seal.
        RpcWire::ServerMessage request = RpcWire::ParseServerMessage(json, handshakeFrame);
        EXPECT_EQ(request.command, RpcWire::SV_SECURE_HANDSHAKE);
        key = Net::SecureChannel::DeriveKey(pair.SharedSecret(RpcWire::ReadHandshakeKey(request.args)));
        return RpcWire::StringifyReturnSuccess(json, "cl000000.001", request.id,
                                               RpcWire::HandshakeAnswer{pair.PublicKey()});
    }
    // The envelope's id and the inner request are separate arguments so that a test can make them
    // disagree.
    std::string Seal(const Jsonf::JsonContext& json, const std::string& id, const std::string& request) {
        return json.Stringify(Net::SecureChannel::Seal(key, id, request));
    }
};

TEST_F(RpcSessionTest, HandshakeThenEnvelopedRequestsAreOpenedAndAnswered) {
    auto session = MakeSession(true);
    const std::string ping = R"({"id":"sec00000.001","command":"ClAppPing","args":{"time":5}})";
    // Sent before any agreement, so it must be refused with an error. That refusal is frame 0 and
    // the handshake request is frame 1, which the client answers below.
    session->Process(json.Stringify(Net::SecureChannel::Seal(Net::SecureChannel::Key{}, "sec00000.001", ping)));
    session->SendHandshake();
    auto frames = outbox.Wait(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(Read(frames[0]).error, std::string(RpcSession::NO_CHANNEL_KEY));

    ClientKey client;
    session->Process(client.Answer(json, frames[1]));
    // The key has to be in place as soon as Process returns, since the sealed requests follow
    // directly.
    ASSERT_TRUE(session->HasChannelKey());
    session->Process(client.Seal(json, "sec00000.001", ping));
    // Inner id not the envelope's key; a key the service never agreed.
    session->Process(client.Seal(json, "other000.001", ping));
    ClientKey stranger;
    stranger.key[0] = 1;
    session->Process(stranger.Seal(json, "sec00000.002", R"({"id":"sec00000.002","command":"ClAppPing","args":{}})"));
    // This one fails a step earlier than the stranger's envelope: the opening itself fails, not
    // the reading of what came out.
    session->Process(R"({"key":"sec00000.003","iv":"AAAA","message":"","mac":""})");

    // Two earlier frames plus one answer for each of the four envelopes make 6; the handshake
    // answer gets no reply. Frames 2 to 5 follow the order of the Process calls above.
    frames = outbox.Wait(6);
    ASSERT_EQ(frames.size(), 6u);
    RpcWire::RpcResponse opened = Read(frames[2]);
    EXPECT_EQ(opened.id, "sec00000.001");
    EXPECT_FALSE(opened.error);
    EXPECT_EQ(opened.data, Jsonf::Value(5));
    EXPECT_EQ(Read(frames[3]).error, "The envelope's key is not its request's id");
    // The inner text was unreadable, so the id in this answer can only come from the envelope's
    // key.
    EXPECT_EQ(Read(frames[4]).id, "sec00000.002");
    EXPECT_NE(Read(frames[4]).error.value_or("").find("The envelope holds no JSON"), std::string::npos);
    EXPECT_NE(Read(frames[5]).error.value_or("").find("The envelope cannot be opened"), std::string::npos);
}

TEST_F(RpcSessionTest, BadOrStrayHandshakeAnswersLeaveNoKey) {
    auto session = MakeSession(true);
    session->SendHandshake();
    auto frames = outbox.Wait(1);
    ASSERT_EQ(frames.size(), 1u);
    std::string serverId = RpcWire::ParseServerMessage(json, frames[0]).id;
    // Builds a response frame by hand. The caller's rest begins with a comma and adds members
    // after the id; the final braces close args and then the message.
    auto answer = [&](const std::string& id, const std::string& rest) {
        return R"({"id":"x","command":"ClAppHandleRpcResponse","args":{"id":")" + id + "\"" + rest + "}}";
    };
    // A wrong id leaves the pending request open, so the next line still reaches it with the right
    // id and a bad key.
    session->Process(answer("stranger", R"(,"data":{"key":"BAAA"})"));  // to no request of ours
    session->Process(answer(serverId, R"(,"data":{"key":"BAAA"})"));    // no point of P-521
    EXPECT_FALSE(session->HasChannelKey());
    // The request is used up by its first answer, even a bad one.
    ClientKey client;
    // This answer is well formed and would have set a key had it come first.
    session->Process(client.Answer(json, frames[0]));
    EXPECT_FALSE(session->HasChannelKey());
    // The handshake request already satisfies Wait(1), so the size shows whether anything else had
    // been sent by now.
    EXPECT_EQ(outbox.Wait(1).size(), 1u);  // answers are never answered
}

}  // namespace
}  // namespace Lumavell::Server::Front
