// The front over real TLS on loopback: WebSocket calls, the limits on what a
// client may send, the key agreement and envelope end to end, and the HTTPS
// site with its refusals. The test client verifies the development
// certificate against the name "localhost", so these runs also show that the
// certificate is one a client can trust.

#include "server/front/ServiceFront.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "StubService.h"
#include "WssTestClient.h"
#include "net/EcdhKeyPair.h"
#include "net/RpcWire.h"
#include "net/SecureChannel.h"
#include "server/front/DevCertificate.h"
#include "support/TempFolder.h"
#include "toolkit/Log.h"

namespace Lumavell::Server::Front {
namespace {

using Testing::HttpsRequest;
using Testing::WssTestClient;
namespace RpcWire = Net::RpcWire;
using namespace std::chrono_literals;

// Binary mode keeps the bytes as they are on disk, so two reads can be compared exactly. A file
// that cannot be opened gives an empty string rather than an error.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// GoogleTest builds a new fixture for each test, so every test has its own folder, certificate,
// stubs and front. `front` is declared last and therefore destroyed first, while the handler, the
// site and the folder it was started with still exist.
class ServiceFrontTest : public ::testing::Test {
protected:
    ServiceFrontTest() {
        Systemf::Log::SetEcho(false);
        // Sign-ups made through the site land in the handler's `users` map, where the register
        // test looks for them.
        site.handler = &handler;
        files = EnsureDevCertificate(folder.path());
    }
    ~ServiceFrontTest() override { Systemf::Log::SetEcho(true); }

    // Kept out of the constructor so that a test can fill the stub site before any server thread
    // runs. With `handshake` false the tests send plain calls at once; with true the server's
    // first frame is its key agreement request.
    void StartFront(bool handshake = true) {
        FrontOptions options;
        options.address = "127.0.0.1";
        // Port 0 lets the system pick a free port, so parallel runs do not collide. Tests must
        // read the real one from `front->Port()`.
        options.port = 0;
        options.certificate = files.certificate;
        options.key = files.key;
        options.secureHandshake = handshake;
        options.workerThreads = 4;
        front = std::make_unique<ServiceFront>(options, handler, site);
        front->Start();
    }

    std::unique_ptr<WssTestClient> Connect() {
        return std::make_unique<WssTestClient>(front->Port(), files.certificate);
    }
    Testing::HttpsResponse Get(std::string_view target) {
        return HttpsRequest(front->Port(), files.certificate, "GET", target);
    }

    // Reads the next frame that is not a handshake request. A missing frame throws, which ends the
    // test, since there is nothing to parse; a wrong command only records a failure and goes on.
    RpcWire::RpcResponse Answer(WssTestClient& client) {
        auto frame = client.ReceiveAnswer();
        if (!frame) throw std::runtime_error("no answer");
        RpcWire::ServerMessage message = RpcWire::ParseServerMessage(json, *frame);
        EXPECT_EQ(message.command, RpcWire::SV_HANDLE_RPC_RESPONSE);
        return RpcWire::ReadRpcResponse(message.args);
    }
    // The number and the closing braces are appended to the literal, so a `time` of 1234 sends
    // `"args":{"time":1234}}`. Other tests call this after a refusal to show that the connection
    // or the service still answers.
    void ExpectPingWorks(WssTestClient& client, int time) {
        client.Send(R"({"id":"ping0000.000","command":"ClAppPing","args":{"time":)" + std::to_string(time) + "}}");
        RpcWire::RpcResponse answer = Answer(client);
        EXPECT_EQ(answer.id, "ping0000.000");
        EXPECT_EQ(answer.data, Jsonf::Value(time));
    }

    Lumavell::Testing::TempFolder folder;
    CertificateFiles files;
    Testing::StubHandler handler;
    Testing::StubSite site;
    Jsonf::JsonContext json;
    std::unique_ptr<ServiceFront> front;
};

TEST_F(ServiceFrontTest, DevCertificateIsMadeOnceWithAPrivateKey) {
    std::string certificate = ReadAll(files.certificate);
    EXPECT_NE(certificate.find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_EQ(EnsureDevCertificate(folder.path()).certificate, files.certificate);
    // The same path alone would not prove that the certificate was kept, so the bytes are compared
    // with those read before the second call.
    EXPECT_EQ(ReadAll(files.certificate), certificate);
    struct stat status {};
    ASSERT_EQ(::stat(files.key.c_str(), &status), 0);
    // The mask drops the file type bits from `st_mode`; what is left must be read and write for
    // the owner and nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(ServiceFrontTest, PingRoundTripOverWssAndCallerSeesItsAddress) {
    StartFront(false);
    auto client = Connect();
    ExpectPingWorks(*client, 1234);
    client->Send(R"({"id":"who00000.000","command":"WhoAmI","args":null})");
    // The stub answers with user name, "@" and address. Nobody has logged in on this connection,
    // so the part before the "@" is empty.
    EXPECT_EQ(Answer(*client).data, Jsonf::Value("@127.0.0.1"));
    client->Send(R"({"id":"unk00000.000","command":"ClAppNoSuch","args":{}})");
    EXPECT_EQ(Answer(*client).error, "Unknown command ClAppNoSuch");
}

// Plays the client's half of the key agreement by hand: take the server's public key from its
// request, derive the key, answer with the client's own public key, then send a sealed call. The
// order matters, because the server cannot open the envelope before it has that public key.
TEST_F(ServiceFrontTest, HandshakeThenEnvelopedRequestEndToEnd) {
    StartFront(true);
    auto client = Connect();
    // Plain `Receive` is needed here, as `ReceiveAnswer` would skip the very frame this test
    // wants.
    auto frame = client->Receive();
    ASSERT_TRUE(frame);
    RpcWire::ServerMessage request = RpcWire::ParseServerMessage(json, *frame);
    ASSERT_EQ(request.command, RpcWire::SV_SECURE_HANDSHAKE);
    Net::EcdhKeyPair pair = Net::EcdhKeyPair::Generate();
    // Each side combines its own private key with the other's public key and gets the same secret,
    // so the key itself is never sent.
    Net::SecureChannel::Key key = Net::SecureChannel::DeriveKey(
        pair.SharedSecret(RpcWire::ReadHandshakeKey(request.args)));
    client->Send(
        RpcWire::StringifyReturnSuccess(json, "answ0000.000", request.id, RpcWire::HandshakeAnswer{pair.PublicKey()}));
    // The sealed text is a complete call of its own, with the same id as the envelope around it.
    // The markup and quotes in it must come back unchanged.
    std::string inner = R"({"id":"seal0000.000","command":"Echo","args":{"text":"<b>'hi'</b>"}})";
    client->Send(json.Stringify(Net::SecureChannel::Seal(key, "seal0000.000", inner)));
    RpcWire::RpcResponse answer = Answer(*client);
    EXPECT_EQ(answer.id, "seal0000.000");
    // The streamed part is evaluated only when the check fails, which is when `error` holds a
    // value, so the dereference is not reached on success.
    EXPECT_FALSE(answer.error) << *answer.error;
    EXPECT_EQ(json.Stringify(answer.data), R"({"text":"<b>'hi'</b>"})");
}

// The first two frames must get no answer. `Answer` reads frames in order, so a reply to either of
// them would turn up in place of the error expected for the third.
TEST_F(ServiceFrontTest, BadFramesAreAnsweredOrIgnoredAndTheConnectionStays) {
    StartFront(false);
    auto client = Connect();
    client->Send("{not json");
    // The content is a valid ping, so the binary frame type is the only thing that can make the
    // front ignore it.
    client->SendBinary(R"({"id":"bin00000.000","command":"ClAppPing","args":{"time":1}})");
    client->Send(R"({"id":"kind0000.000","command":"ClAppPing","args":"time"})");
    EXPECT_EQ(Answer(*client).error, "The request's args is a string, not an object or null");
    ExpectPingWorks(*client, 2);
    EXPECT_FALSE(client->Closed());
}

TEST_F(ServiceFrontTest, FrameOverOneMebibyteClosesWithAReasonAndTheServiceStaysUp) {
    StartFront(false);
    auto client = Connect();
    // Exactly at the limit is still read.
    std::string prefix = R"({"id":"big00000.000","command":"ClAppPing","args":{"time":3,"pad":")";
    // The 3 stands for the closing `"}}`. The prefix has 67 characters, so the filler is 1048576 -
    // 67 - 3 = 1048506 and the frame is exactly one mebibyte.
    std::string atLimit = prefix + std::string(1024 * 1024 - prefix.size() - 3, 'x') + "\"}}";
    ASSERT_EQ(atLimit.size(), 1024u * 1024u);
    client->Send(atLimit);
    EXPECT_EQ(Answer(*client).data, Jsonf::Value(3));

    // One byte over the limit.
    client->Send(std::string(1024 * 1024 + 1, ' '));
    EXPECT_FALSE(client->Receive(10s));
    ASSERT_TRUE(client->Closed());
    // 1009 is the WebSocket close code for a message that is too big.
    EXPECT_EQ(client->Closed()->code, 1009);
    EXPECT_EQ(client->Closed()->reason, "Frames over 1048576 bytes are refused");

    // The refusal may cost the sender its connection, but a new client must still be served.
    auto next = Connect();
    ExpectPingWorks(*next, 4);
}

TEST_F(ServiceFrontTest, StopClosesConnectionsAsGoingAway) {
    StartFront(false);
    auto client = Connect();
    ExpectPingWorks(*client, 5);
    std::chrono::steady_clock::duration took{};
    // `Stop` runs on a second thread because the client answers a close frame only while it is
    // reading. `took` is written there and read only after the join, so it needs no lock.
    std::thread stopper([&] {
        auto started = std::chrono::steady_clock::now();
        front->Stop();
        took = std::chrono::steady_clock::now() - started;
    });
    EXPECT_FALSE(client->Receive(5s));
    stopper.join();
    EXPECT_LT(took, 1s);  // the client answered the close at once
    ASSERT_TRUE(client->Closed());
    // 1001 is the WebSocket close code for an endpoint that is going away.
    EXPECT_EQ(client->Closed()->code, 1001);
    // After the stop nothing may accept connections on the port, so the client's constructor
    // throws.
    EXPECT_THROW(Connect(), std::exception);
}

TEST_F(ServiceFrontTest, MidiDownloadAndNotFound) {
    const std::string hash = "0123456789abcdef0123456789abcdef";
    // The length is given because the text contains zero bytes; without it the string would end
    // after "MThd". The map is filled before the front starts, so no worker reads it meanwhile.
    site.midis[hash] = std::string("MThd\0\0\0\6", 8);
    StartFront(false);
    Testing::HttpsResponse found = Get("/midi/" + hash + ".mid");
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(found.headers["content-type"], "audio/midi");
    EXPECT_EQ(found.body, site.midis[hash]);
    // This name is well formed but unknown to the stub, so the 404 comes from an empty result of
    // the backend, unlike the refused names in the next test.
    EXPECT_EQ(Get("/midi/ffffffffffffffffffffffffffffffff.mid").status, 404);
    EXPECT_EQ(Get("/nothing").status, 404);
    EXPECT_EQ(HttpsRequest(front->Port(), files.certificate, "DELETE", "/midi/" + hash + ".mid").status, 405);
}

TEST_F(ServiceFrontTest, PathTraversalAndMalformedNamesNeverReachTheBackend) {
    site.covers["cover.png"] = "PNG";
    StartFront(false);
    EXPECT_EQ(Get("/covers/cover.png").status, 200);
    // Plain and percent-encoded parent folders, a hidden file, extra separators, an empty name and
    // an encoded zero byte, then MIDI names that are not 32 lower-case hex digits: upper case, 31
    // digits, 33 digits. The last one decodes to `../` and 29 digits, which is 32 characters, so a
    // check of the length alone would let it through.
    const char* refused[] = {
        "/covers/../secret",
        "/covers/..%2f..%2fetc%2fpasswd",
        "/covers/%2e%2e/secret",
        "/covers/.hidden",
        "/covers/a/b.png",
        "/covers/a\\b.png",
        "/covers/",
        "/covers/cover.png%00.txt",
        "/midi/../../etc/passwd.mid",
        "/midi/0123456789ABCDEF0123456789ABCDEF.mid",
        "/midi/0123456789abcdef0123456789abcde.mid",
        "/midi/0123456789abcdef0123456789abcdef0.mid",
        "/midi/%2e%2e%2f3456789abcdef0123456789abcdef.mid",
    };
    for (const char* target : refused) EXPECT_EQ(Get(target).status, 404) << target;
    // The front is still running and its threads append to `asked` under this mutex.
    std::lock_guard lock(site.mutex);
    // The stub records a name before it looks it up, so a refused name that got through would show
    // here even though its status was 404 too.
    EXPECT_EQ(site.asked, std::vector<std::string>{"cover.png"});
}

TEST_F(ServiceFrontTest, RegisterFormAndSignUpEscapeWhatTheyEcho) {
    StartFront(false);
    Testing::HttpsResponse form = Get("/register");
    EXPECT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("<form method=\"post\" action=\"/register\">"), std::string::npos);
    EXPECT_NE(form.headers["content-security-policy"].find("default-src 'none'"), std::string::npos);

    auto post = [&](std::string_view body, std::string_view type = "application/x-www-form-urlencoded") {
        return HttpsRequest(front->Port(), files.certificate, "POST", "/register", body, type);
    };
    // name=<script>"x"&'</script> : markup in the name is stored as given
    // and shown escaped.
    Testing::HttpsResponse made = post("name=%3Cscript%3E%22x%22%26%27%3C%2Fscript%3E&password=pass+word");
    EXPECT_EQ(made.status, 200);
    EXPECT_EQ(made.body.find("<script>"), std::string::npos);
    EXPECT_NE(made.body.find("&lt;script&gt;&quot;x&quot;&amp;&#39;&lt;/script&gt;"), std::string::npos);
    {
        std::lock_guard lock(handler.mutex);
        // Both steps of form decoding are visible: the percent codes became markup and the "+" in
        // the password became a space. The enclosing block frees the handler's mutex before the
        // next post, whose sign-up needs it and would otherwise wait for this thread.
        EXPECT_EQ(handler.users.at("<script>\"x\"&'</script>"), "pass word");
    }
    // The same name again, which the stub refuses as taken.
    Testing::HttpsResponse taken = post("name=%3Cscript%3E%22x%22%26%27%3C%2Fscript%3E&password=again");
    EXPECT_EQ(taken.status, 400);
    EXPECT_NE(taken.body.find("value=\"&lt;script&gt;"), std::string::npos);  // echoed into the form, escaped
    EXPECT_EQ(taken.body.find("<script>"), std::string::npos);

    // The refusals are, in order, an empty password, a percent code that is not hex, a body that
    // is not a form, and a body of more than 17 KiB.
    EXPECT_EQ(post("name=a&password=", "application/x-www-form-urlencoded").status, 400);
    EXPECT_EQ(post("name=a%zz&password=b").status, 400);
    EXPECT_EQ(post(R"({"name":"a"})", "application/json").status, 415);
    EXPECT_EQ(post("name=" + std::string(17 * 1024, 'a') + "&password=b").status, 413);
    std::lock_guard lock(site.mutex);
    // The stub would accept an empty password, so a single entry shows that the bad forms were
    // turned away before `SignUp`. The entry also shows that the caller's address is passed along.
    EXPECT_EQ(site.signUps, std::vector<std::string>{"<script>\"x\"&'</script>@127.0.0.1"});
}

TEST_F(ServiceFrontTest, MissingCertificateOrBusyPortIsAClearError) {
    FrontOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.certificate = folder.path() / "absent.pem";
    options.key = files.key;
    try {
        // `Start` is not called in either case, so both errors have to come from the constructor.
        // The message must name the file that could not be used.
        ServiceFront broken(options, handler, site);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("absent.pem"), std::string::npos) << e.what();
    }
    StartFront(false);
    options.certificate = files.certificate;
    // The running front holds this port, and the certificate is now a good one, so the port is the
    // only thing left to fail.
    options.port = front->Port();
    EXPECT_THROW(ServiceFront(options, handler, site), std::runtime_error);
}

}  // namespace
}  // namespace Lumavell::Server::Front
