/*
 * Writes a self-signed certificate to disk and runs a TLS WebSocket server on the loopback address
 * with a single network thread. An accepted socket goes through the TLS and WebSocket handshakes
 * into a read loop that records each message and, while answering is on, queues a reply. Session
 * state belongs to the network thread, so calls from outside post their work to it, while the
 * counters and received texts are shared under a mutex. Pending handlers keep a session alive
 * through shared pointers; the list of live sessions holds weak ones. Stop closes everything,
 * which lets the loop run out of work, and joins the thread.
 */
#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdio>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "LoopbackServer.h"
#include "net/RpcWire.h"
#include "storage/JsonContext.h"

namespace Lumavell::Net::Testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("Making the test certificate failed at ") + what);
}

// The 16 bytes hold an IPv6 address, the larger of the two forms. A host name parses as neither
// and gives false.
bool IsIp(const std::string& name) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 || inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

}  // namespace

// Subject and issuer are the same name and the certificate is signed with its own key, so a client
// can verify it only when given certFile itself. Files of the same stem in the folder are
// overwritten.
TestCertificate MakeSelfSignedCertificate(const std::filesystem::path& folder, const std::vector<std::string>& dnsNames,
                                          const std::string& stem) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    Check(key != nullptr, "key");
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    Check(cert != nullptr, "certificate");
    // The stored version counts from zero: 2 means X.509 version 3, which extensions such as the
    // alternative names need.
    X509_set_version(cert.get(), 2);
    std::uint32_t serial = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
    // Masking the top bit keeps the serial number from being negative where long has 32 bits.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial & 0x7fffffff);
    // Valid from an hour ago, so a clock slightly behind still accepts it, until 24 hours from
    // now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    const std::string commonName = dnsNames.empty() ? "lumavell test" : dnsNames.front();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                               -1, 0);
    // The issuer gets a copy of the name, so this has to come after the common name is added.
    X509_set_issuer_name(cert.get(), name);
    std::string alternatives;
    for (const std::string& dnsName : dnsNames) {
        if (!alternatives.empty()) alternatives += ',';
        // Clients match an IP address against IP entries and a host name against DNS entries, so
        // each name needs the right prefix, as in "DNS:localhost".
        alternatives += (IsIp(dnsName) ? "IP:" : "DNS:") + dnsName;
    }
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    if (!alternatives.empty()) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, alternatives.c_str());
        Check(extension != nullptr, "subject alternative names");
        X509_add_ext(cert.get(), extension, -1);
        // X509_add_ext stored its own copy, so this one is still ours to free.
        X509_EXTENSION_free(extension);
    }
    // The signature covers all the fields and extensions set above, so signing comes last.
    Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing");

    TestCertificate files{folder / (stem + "-cert.pem"), folder / (stem + "-key.pem")};
    std::unique_ptr<FILE, decltype(&std::fclose)> certOut(std::fopen(files.certFile.c_str(), "wb"), std::fclose);
    Check(certOut && PEM_write_X509(certOut.get(), cert.get()) == 1, "writing the certificate");
    // Without a cipher or passphrase the key is written unencrypted, and the server can load it
    // without a password callback. Both files are flushed and closed as the function returns,
    // before the caller can use the paths.
    std::unique_ptr<FILE, decltype(&std::fclose)> keyOut(std::fopen(files.keyFile.c_str(), "wb"), std::fclose);
    Check(keyOut && PEM_write_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing the key");
    return files;
}

namespace {

struct Session {
    Session(tcp::socket socket, ssl::context& tls) : ws(std::move(socket), tls) {}
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws;
    beast::flat_buffer buffer;
    // While writing is true, the front entry is the one being sent and must stay in place.
    std::deque<std::string> outbox;
    bool writing = false;
    bool closing = false;  // one close per session
};

}  // namespace

struct LoopbackServer::Impl {
    // The socket is listening before the constructor returns, so a client may connect at once.
    // Port 0 lets the system choose a free port, which is why boundPort is read back after the
    // bind. A fixed port can be bound again soon after an earlier server used it, thanks to
    // reuse_address.
    Impl(const TestCertificate& certificate, std::uint16_t port) : tls(ssl::context::tls_server), acceptor(io) {
        tls.use_certificate_chain_file(certificate.certFile.string());
        tls.use_private_key_file(certificate.keyFile.string(), ssl::context::pem);
        tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        boundPort = acceptor.local_endpoint().port();
        // The first accept must be pending before the thread starts, or run() would find no work
        // and return.
        Accept();
        thread = std::thread([this] { io.run(); });
    }

    void Accept() {
        acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            // Closing the acceptor ends up here, and not accepting again is what lets the loop
            // finish.
            if (ec) return;
            {
                std::lock_guard lock(mutex);
                // Counted before the TLS handshake, so a client that refuses the certificate is
                // included.
                ++accepted;
            }
            auto session = std::make_shared<Session>(std::move(socket), tls);
            live.push_back(session);
            session->ws.next_layer().async_handshake(
                ssl::stream_base::server, [this, session](boost::system::error_code ec) {
                    if (ec) return;
                    session->ws.async_accept([this, session](boost::system::error_code ec) {
                        if (ec) return;
                        {
                            std::lock_guard lock(mutex);
                            ++sessions;
                        }
                        session->ws.text(true);
                        Read(session);
                    });
                });
            // Doesn't wait for the handshakes above, so several clients can be connecting at once.
            Accept();
        });
    }

    void Read(const std::shared_ptr<Session>& session) {
        session->ws.async_read(session->buffer, [this, session](boost::system::error_code ec, std::size_t) {
            if (ec) return;
            std::string text = beast::buffers_to_string(session->buffer.data());
            // Reads append to the buffer; without this the next message would arrive joined to
            // this one.
            session->buffer.consume(session->buffer.size());
            {
                std::lock_guard lock(mutex);
                received.push_back(text);
            }
            if (answering) Answer(session, text);
            Read(session);
        });
    }

    // Echoes a request: a ping gets its time argument back as data, any other command its whole
    // args. The first ping answered, with time 0, gets id "srv1" and data 0.
    void Answer(const std::shared_ptr<Session>& session, const std::string& text) {
        RpcWire::ClientRequest request;
        try {
            request = RpcWire::ParseClientRequest(json, text);
        } catch (const std::exception&) {
            return;  // an envelope or a client's answer: nothing to say
        }
        if (request.command == RpcWire::CL_HANDLE_RPC_RESPONSE) return;
        const Jsonf::Value* time = request.command == "ClAppPing" ? request.args.Find("time") : nullptr;
        std::string answer = "{\"id\":\"srv" + std::to_string(++answered) +
                             "\",\"command\":\"SvAppHandleRpcResponse\",\"args\":{\"id\":" +
                             json.Stringify(request.id) +
                             ",\"data\":" + (time ? json.Stringify(*time) : json.Stringify(request.args)) + "}}";
        session->outbox.push_back(std::move(answer));
        // A stream allows one write at a time. If one is running, its handler goes on with the
        // queue.
        if (!session->writing) Write(session);
    }

    void Write(const std::shared_ptr<Session>& session) {
        session->writing = true;
        // The buffer points into the front string without copying it. Adding to the back of a
        // deque doesn't move that string, and it is popped only once the write has ended.
        session->ws.async_write(asio::buffer(session->outbox.front()),
                                [this, session](boost::system::error_code ec, std::size_t) {
                                    session->writing = false;
                                    if (ec) return;
                                    session->outbox.pop_front();
                                    if (!session->outbox.empty()) Write(session);
                                });
    }

    asio::io_context io;
    // Set before the thread starts and not changed after, so Port reads it without a lock, even
    // after Stop.
    std::uint16_t boundPort = 0;
    ssl::context tls;
    tcp::acceptor acceptor;
    std::vector<std::weak_ptr<Session>> live;  // network thread only
    std::thread thread;
    std::atomic<bool> answering{true};
    std::uint64_t answered = 0;  // network thread only
    const Jsonf::JsonContext json{};

    mutable std::mutex mutex;
    std::vector<std::string> received;
    int accepted = 0;
    int sessions = 0;
};

LoopbackServer::LoopbackServer(const TestCertificate& certificate, std::uint16_t port)
    : impl_(std::make_unique<Impl>(certificate, port)) {}

LoopbackServer::~LoopbackServer() { Stop(); }

std::uint16_t LoopbackServer::Port() const { return impl_->boundPort; }

// Does nothing the second time, so the destructor can follow an explicit call. It joins the
// network thread and so must not be called from it.
void LoopbackServer::Stop() {
    if (!impl_->thread.joinable()) return;
    asio::post(impl_->io, [impl = impl_.get()] {
        boost::system::error_code ignored;
        impl->acceptor.close(ignored);
        for (auto& weak : impl->live) {
            // Closes the TCP socket directly, with no WebSocket close frame or TLS shutdown, so
            // the client sees a connection that simply drops.
            if (auto session = weak.lock()) beast::get_lowest_layer(session->ws).socket().close(ignored);
        }
        impl->live.clear();
    });
    // The dropped sessions' handlers end with errors; then the loop is out of work.
    impl_->thread.join();
}

// Says goodbye properly with a close frame, unlike Stop, and leaves the acceptor open so that
// clients can reconnect. It returns before the closes have happened.
void LoopbackServer::CloseSessions() {
    asio::post(impl_->io, [impl = impl_.get()] {
        for (auto& weak : impl->live) {
            if (auto session = weak.lock(); session && !session->closing) {
                session->closing = true;
                session->ws.async_close(websocket::close_code::going_away, [session](boost::system::error_code) {});
            }
        }
    });
}

// Messages that come in while this is off are still recorded, but get no answer later.
void LoopbackServer::SetAnswering(bool answering) { impl_->answering = answering; }

// Returns a copy, as the network thread may add to the list at any time.
std::vector<std::string> LoopbackServer::Received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

int LoopbackServer::TlsHandshakesStarted() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}

// Counts the WebSocket handshakes completed so far; it doesn't go down when a session ends.
int LoopbackServer::Sessions() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->sessions;
}

}  // namespace Lumavell::Net::Testing
