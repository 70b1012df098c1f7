// Every Beast, Asio and TLS type of the service lives in this file: they are
// slow to compile, and nothing outside needs them.
#include "server/front/ServiceFront.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/front/RpcSession.h"
#include "server/front/SiteRoutes.h"
#include "server/front/WorkerPool.h"
#include "toolkit/Log.h"

namespace Lumavell::Server::Front {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = boost::asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using namespace std::chrono_literals;

constexpr const char* SERVER_NAME = "lumavell-server";
// Compared with the request target up to its question mark, so /websocket?v=1 matches as well.
constexpr std::string_view WEBSOCKET_PATH = "/websocket";
constexpr auto TLS_HANDSHAKE_TIMEOUT = 15s;
// Bounds the reading of a request and, set afresh in Respond, the writing of its response.
constexpr auto HTTP_READ_TIMEOUT = 30s;
// Beast pings an idle client at half of this and drops it when no pong comes.
constexpr auto WEBSOCKET_IDLE_TIMEOUT = 120s;
// Answers a client does not read pile up to this, then the connection goes.
constexpr std::size_t MAX_OUTBOX_BYTES = 32 * 1024 * 1024;
// How long Stop waits for orderly closes before it aborts the connections that remain.
constexpr auto STOP_GRACE = 2s;

// Lets Stop treat HTTP connections and WebSocket sessions alike. Both calls only post work, so
// they return before the connection has closed.
class Closable {
public:
    virtual ~Closable() = default;
    // Called from any thread; the connection closes on its own strand.
    virtual void Shutdown() = 0;
    // The socket closed at once, for peers that do not finish a close.
    virtual void Abort() = 0;
};

// What every connection shares: options, the command side, the workers, and
// the list of open connections for Stop.
struct Shared {
    // Takes over the options but only refers to the handler, the site and the pool, which must
    // outlive the use made of them here.
    Shared(FrontOptions options, CommandHandler& handler, SiteBackend& site, WorkerPool& pool)
        : options(std::move(options)), handler(handler), site(site), pool(pool) {}

    std::uint64_t Register(std::weak_ptr<Closable> connection) {
        std::lock_guard lock(mutex);
        // Counting starts at 1, which leaves 0 free to mean "not registered" in the connections.
        std::uint64_t id = ++nextId;
        open.emplace(id, std::move(connection));
        return id;
    }
    void Unregister(std::uint64_t id) {
        std::lock_guard lock(mutex);
        open.erase(id);
    }
    // Returns owning pointers, so the caller can use the connections after the lock is released.
    // They must not be dropped under the lock: losing the last one runs a destructor that calls
    // Unregister, which takes the same mutex.
    std::vector<std::shared_ptr<Closable>> Open() {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<Closable>> live;
        for (auto& [id, weak] : open) {
            if (auto connection = weak.lock()) live.push_back(std::move(connection));
        }
        return live;
    }

    FrontOptions options;
    CommandHandler& handler;
    SiteBackend& site;
    WorkerPool& pool;
    // Set by the thread that calls Stop and read by the accept handler on a network thread.
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::uint64_t nextId = 0;
    // Weak, so that being listed does not keep a connection alive. What does are the handlers and
    // jobs that hold a reference to it.
    std::map<std::uint64_t, std::weak_ptr<Closable>> open;
};

std::string ToString(beast::string_view text) { return std::string(text.data(), text.size()); }

std::string PeerAddress(TlsStream& stream) {
    boost::system::error_code ec;
    // The peer may be gone already; the error code turns that into "unknown" instead of an
    // exception.
    auto endpoint = beast::get_lowest_layer(stream).socket().remote_endpoint(ec);
    return ec ? std::string("unknown") : endpoint.address().to_string();
}

// A connection after its upgrade. One loop reads frames and hands them to the RpcSession; answers
// come back from the worker threads through the sink and are written one at a time from the
// outbox. The members are used on the stream's strand and have no lock, so code on other threads
// must post to it. The pending operations hold the session, which is destroyed when the last of
// them ends.
class WebSocketSession : public Closable, public std::enable_shared_from_this<WebSocketSession> {
public:
    WebSocketSession(TlsStream stream, std::shared_ptr<Shared> shared, std::string address)
        : ws_(std::move(stream)), shared_(std::move(shared)), address_(std::move(address)) {}
    ~WebSocketSession() override {
        if (registration_) shared_->Unregister(registration_);
    }

    void Accept(http::request<http::string_body> request) {
        // Needs a shared_ptr owner, so it is done here and not in the constructor.
        registration_ = shared_->Register(weak_from_this());
        // The deadline left from reading the HTTP request would otherwise still cut the
        // connection; from here on the WebSocket timeouts apply.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = 30s;
        timeout.idle_timeout = WEBSOCKET_IDLE_TIMEOUT;
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& response) { response.set(http::field::server, SERVER_NAME); }));
        // Frames are measured as they arrive (OnRead), so Beast's own limit,
        // which closes without a reason, stays out of the way.
        ws_.read_message_max(0);
        ws_.async_accept(request, beast::bind_front_handler(&WebSocketSession::OnAccept, shared_from_this()));
    }

    void Shutdown() override {
        asio::post(ws_.get_executor(), [self = shared_from_this()] {
            self->Close(websocket::close_reason(websocket::close_code::going_away, "The service is stopping"));
        });
    }
    void Abort() override {
        asio::post(ws_.get_executor(), [self = shared_from_this()] {
            boost::system::error_code ignored;
            // Closing the socket makes the pending operations fail, and their handlers then let go
            // of the session.
            beast::get_lowest_layer(self->ws_).socket().close(ignored);
        });
    }

private:
    void OnAccept(beast::error_code ec) {
        // Nothing else holds the session at this point, so returning without a new operation ends
        // it.
        if (ec) return;
        Caller caller;
        caller.address = address_;
        // The RpcSession keeps the sink and this session keeps the RpcSession, so a strong pointer
        // here would be a cycle that is never freed. Answers that come after the session has gone
        // are dropped.
        std::weak_ptr<WebSocketSession> weak = weak_from_this();
        auto sink = [weak](std::string text) {
            if (auto self = weak.lock()) {
                // The sink runs on a worker thread while the outbox belongs to the strand. Posting
                // moves the text there and keeps the order in which the frames were sent.
                asio::post(self->ws_.get_executor(),
                           [self, text = std::move(text)]() mutable { self->Queue(std::move(text)); });
            }
        };
        // Only the handshake choice comes from the front's options; maxQueued keeps its default.
        RpcSession::Options options;
        options.secureHandshake = shared_->options.secureHandshake;
        rpc_ = std::make_shared<RpcSession>(shared_->handler, shared_->pool, std::move(caller), std::move(sink),
                                            options);
        // Started before the first read, so the handshake job is queued ahead of whatever the
        // client sends.
        rpc_->Start();
        Read();
    }

    void Read() {
        // Allows one byte more than a frame may have, so that OnRead can tell a full frame from
        // one that is too large. With a maximum of 100 and 40 bytes buffered the limit is 61,
        // which stops at 101. The min keeps the subtraction from wrapping, and the result is at
        // least 1.
        std::size_t limit = shared_->options.maxFrameBytes + 1 -
                            std::min(buffer_.size(), shared_->options.maxFrameBytes);
        ws_.async_read_some(buffer_, limit, beast::bind_front_handler(&WebSocketSession::OnRead, shared_from_this()));
    }

    void OnRead(beast::error_code ec, std::size_t) {
        if (ec) return;  // closed by the peer, a timeout, or Close below
        // Checked before the frame is complete, so an oversized one is refused once it passes the
        // maximum and not after it has arrived in full.
        if (buffer_.size() > shared_->options.maxFrameBytes) {
            Systemf::Log::Warning("Frame over " + std::to_string(shared_->options.maxFrameBytes) + " bytes from " +
                                  address_ + ": connection closed");
            buffer_.clear();
            Close(websocket::close_reason(
                websocket::close_code::too_big,
                "Frames over " + std::to_string(shared_->options.maxFrameBytes) + " bytes are refused"));
            return;
        }
        // The part read so far stays in the buffer and the next read appends to it.
        if (!ws_.is_message_done()) {
            Read();
            return;
        }
        if (ws_.got_text()) {
            // The frame is copied out as a string, because the buffer is cleared for the next one
            // while the copy waits in the queue.
            rpc_->OnFrame(beast::buffers_to_string(buffer_.data()));
        } else {
            Systemf::Log::Warning("Binary frame from " + address_ + " ignored: the service reads text frames only");
        }
        buffer_.clear();
        Read();
    }

    void Queue(std::string text) {
        // Nothing may follow a close, so late answers are dropped.
        if (closeWanted_) return;
        outboxBytes_ += text.size();
        // The total includes the frame being written. Exactly 32 MiB is still accepted; the text
        // that goes over is not queued, and the connection closes.
        if (outboxBytes_ > MAX_OUTBOX_BYTES) {
            Systemf::Log::Warning("The client at " + address_ + " reads no answers: connection closed");
            Close(websocket::close_reason(websocket::close_code::policy_error, "Answers are not being read"));
            return;
        }
        outbox_.push_back(std::move(text));
        // With a write under way, OnWrite picks the new text up when its turn comes.
        if (!writing_) Write();
    }

    void Write() {
        writing_ = true;
        ws_.text(true);
        // Beast allows one write at a time, and this one reads straight from the front string.
        // That string must stay in place until OnWrite: appending to a deque does not move it, and
        // Close spares it.
        ws_.async_write(asio::buffer(outbox_.front()),
                        beast::bind_front_handler(&WebSocketSession::OnWrite, shared_from_this()));
    }

    void OnWrite(beast::error_code ec, std::size_t) {
        writing_ = false;
        if (ec) return;
        // The front string is released only now that the write no longer uses it.
        outboxBytes_ -= outbox_.front().size();
        outbox_.pop_front();
        // Close has already emptied the rest of the outbox, so the close frame is next.
        if (closeWanted_) {
            StartClose();
        } else if (!outbox_.empty()) {
            Write();
        }
    }

    // A close is a write: it waits for the write under way.
    void Close(websocket::close_reason reason) {
        // The first reason wins; a Shutdown after an oversized frame does not replace it.
        if (closeWanted_) return;
        closeWanted_ = true;
        closeReason_ = std::move(reason);
        // The frame being written stays until its write completes.
        while (outbox_.size() > (writing_ ? 1 : 0)) {
            // Unsent answers go from the back. With three queued and the first being written, two
            // are dropped; with no write under way, the outbox ends up empty.
            outboxBytes_ -= outbox_.back().size();
            outbox_.pop_back();
        }
        // Otherwise OnWrite starts the close when the current write has completed.
        if (!writing_) StartClose();
    }

    void StartClose() {
        if (closeStarted_) return;
        closeStarted_ = true;
        // The handler does nothing but hold the session, whose stream must exist until the close
        // is over.
        ws_.async_close(closeReason_, [self = shared_from_this()](beast::error_code) {});
    }

    websocket::stream<TlsStream> ws_;
    std::shared_ptr<Shared> shared_;
    std::string address_;
    // 0 until Accept has registered the session, which tells the destructor whether there is an
    // entry to remove.
    std::uint64_t registration_ = 0;
    std::shared_ptr<RpcSession> rpc_;
    beast::flat_buffer buffer_;
    std::deque<std::string> outbox_;
    // The summed sizes of the strings in the outbox, raised by Queue and lowered as they are
    // written or discarded.
    std::size_t outboxBytes_ = 0;
    bool writing_ = false;
    // Set when a close is asked for, which stops new answers; closeStarted_ follows once no write
    // is in the way.
    bool closeWanted_ = false;
    bool closeStarted_ = false;
    websocket::close_reason closeReason_;
};

// One TLS connection before it is a WebSocket: HTTP requests, answered one
// after another (keep-alive), until one asks for the upgrade.
class HttpConnection : public Closable, public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(tcp::socket socket, ssl::context& tls, std::shared_ptr<Shared> shared)
        : stream_(std::move(socket), tls), shared_(std::move(shared)) {}
    ~HttpConnection() override {
        if (registration_) shared_->Unregister(registration_);
    }

    // Separate from the constructor because registering and the handlers need a shared_ptr owner.
    // The peer address is read once, here, and passed on to the site requests and the WebSocket
    // session.
    void Run() {
        registration_ = shared_->Register(weak_from_this());
        address_ = PeerAddress(stream_);
        beast::get_lowest_layer(stream_).expires_after(TLS_HANDSHAKE_TIMEOUT);
        stream_.async_handshake(ssl::stream_base::server,
                                beast::bind_front_handler(&HttpConnection::OnHandshake, shared_from_this()));
    }

    void Shutdown() override {
        asio::post(stream_.get_executor(), [self = shared_from_this()] {
            self->stopping_ = true;
            // A connection waiting for a request has nothing to lose and closes at once. A busy
            // one finishes its response first, and the stopping flag then ends it in Respond or
            // ReadRequest.
            if (!self->busy_) self->CloseSocket();
        });
    }
    void Abort() override {
        asio::post(stream_.get_executor(), [self = shared_from_this()] { self->CloseSocket(); });
    }

private:
    void OnHandshake(beast::error_code ec) {
        if (ec) return;
        ReadRequest();
    }

    void ReadRequest() {
        // Catches a stop that came while a response was being written whose header had already
        // promised to keep the connection.
        if (stopping_) {
            CloseSocket();
            return;
        }
        // A parser serves one message, so each request gets a new one. The buffer stays, since it
        // may already hold the beginning of the next request.
        parser_.emplace();
        parser_->header_limit(16 * 1024);
        // A larger body ends the read with body_limit, which OnRead answers with a 413.
        parser_->body_limit(MAX_SITE_BODY);
        beast::get_lowest_layer(stream_).expires_after(HTTP_READ_TIMEOUT);
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&HttpConnection::OnRead, shared_from_this()));
    }

    void OnRead(beast::error_code ec, std::size_t) {
        // The client closed between two requests, which is the normal end of a kept connection.
        if (ec == http::error::end_of_stream) {
            ShutdownTls();
            return;
        }
        if (ec == http::error::body_limit) {
            SiteResponse refusal{413, "text/plain; charset=utf-8", "Request body too large\n", {}};
            // The version is given as 11, for HTTP/1.1. The connection cannot be kept, because the
            // rest of the body is still unread and would be taken for the next request.
            Respond(std::move(refusal), 11, false);
            return;
        }
        // Other errors, such as a timeout or a header over 16 KiB, get no response: no new
        // operation starts, so the connection is released.
        if (ec) return;
        http::request<http::string_body> request = parser_->release();
        if (websocket::is_upgrade(request)) {
            std::string target = ToString(request.target());
            // Without a question mark find returns npos, and substr then yields the whole target.
            if (std::string_view(target).substr(0, target.find('?')) == WEBSOCKET_PATH) {
                // The stream moves to the session, so this object must start nothing more on it
                // and ends when the handler returns. The session registers itself under its own
                // id.
                auto session = std::make_shared<WebSocketSession>(std::move(stream_), shared_, address_);
                session->Accept(std::move(request));
                return;
            }
            Respond({404, "text/plain; charset=utf-8", "Not found\n", {}}, request.version(), false);
            return;
        }
        SiteRequest site;
        site.method = ToString(request.method_string());
        site.target = ToString(request.target());
        site.contentType = ToString(request[http::field::content_type]);
        site.body = std::move(request.body());
        site.address = address_;
        unsigned version = request.version();
        bool keepAlive = request.keep_alive();
        // Set before the job leaves the strand; otherwise a Shutdown in the meantime would take
        // the connection for idle and close it under the request.
        busy_ = true;
        // The site reads storage: off the network thread, back on our strand.
        shared_->pool.Post([self = shared_from_this(), site = std::move(site), version, keepAlive] {
            SiteResponse response;
            try {
                response = RouteSite(self->shared_->site, site);
            } catch (const std::exception& e) {
                // The details go to the log; the client sees only a general message.
                Systemf::Log::Error("Site request " + site.target + " failed: " + e.what());
                response = {500, "text/plain; charset=utf-8", "Internal error\n", {}};
            }
            // The stream and the flags belong to the strand, so the worker hands the response back
            // instead of writing it.
            asio::post(self->stream_.get_executor(),
                       [self, response = std::move(response), version, keepAlive]() mutable {
                           self->Respond(std::move(response), version, keepAlive);
                       });
        });
    }

    void Respond(SiteResponse site, unsigned version, bool keepAlive) {
        busy_ = true;
        // The write refers to the response until it completes, so the handler shares ownership of
        // it.
        auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(site.status),
                                                                            version);
        response->set(http::field::server, SERVER_NAME);
        response->set(http::field::content_type, site.contentType);
        // set replaces a field of the same name, so the site's headers can override the two above,
        // and a name listed twice keeps its last value.
        for (auto& [name, value] : site.headers) response->set(name, value);
        response->body() = std::move(site.body);
        response->keep_alive(keepAlive && !stopping_);
        // Derives the Content-Length from the body, so it has to come after the body is in place.
        response->prepare_payload();
        beast::get_lowest_layer(stream_).expires_after(HTTP_READ_TIMEOUT);
        http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
            // Cleared before ReadRequest, so that a Shutdown during the next wait can close the
            // connection at once.
            self->busy_ = false;
            if (ec) return;
            if (!response->keep_alive()) {
                self->ShutdownTls();
                return;
            }
            self->ReadRequest();
        });
    }

    void ShutdownTls() {
        // The client may not answer the TLS close, so the wait is bounded. The socket is closed
        // whether or not the exchange succeeded.
        beast::get_lowest_layer(stream_).expires_after(5s);
        stream_.async_shutdown([self = shared_from_this()](beast::error_code) { self->CloseSocket(); });
    }

    void CloseSocket() {
        boost::system::error_code ignored;
        beast::get_lowest_layer(stream_).socket().close(ignored);
    }

    TlsStream stream_;
    std::shared_ptr<Shared> shared_;
    std::uint64_t registration_ = 0;
    std::string address_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    // True from the handover to the pool, or from Respond, until the response has been written.
    bool busy_ = false;
    bool stopping_ = false;
};

}  // namespace

// Holds the network side of the service. The constructor loads the certificate and key and binds
// the port, and throws with the reason if a step fails, so an existing front is already listening.
// The order of the members also counts when they are built: Shared refers to the pool, and the io
// context reads its thread count from the options stored in Shared.
struct ServiceFront::Impl {
    Impl(FrontOptions options, CommandHandler& handler, SiteBackend& site)
        : pool(std::make_unique<WorkerPool>(options.workerThreads)),
          shared(std::make_shared<Shared>(std::move(options), handler, site, *pool)),
          tls(ssl::context::tls_server),
          io(static_cast<int>(std::max<std::size_t>(1, shared->options.ioThreads))),
          acceptor(asio::make_strand(io)) {
        const FrontOptions& o = shared->options;
        // Turns off the protocols below TLS 1.2.
        tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        boost::system::error_code ec;
        tls.use_certificate_chain_file(o.certificate.string(), ec);
        if (ec) throw std::runtime_error("Cannot read the certificate " + o.certificate.string() + ": " + ec.message());
        tls.use_private_key_file(o.key.string(), ssl::context::pem, ec);
        if (ec) throw std::runtime_error("Cannot read the private key " + o.key.string() + ": " + ec.message());

        // Takes a literal IPv4 or IPv6 address; host names are not looked up.
        auto address = asio::ip::make_address(o.address, ec);
        if (ec) throw std::runtime_error("Not an IP address to listen on: " + o.address);
        tcp::endpoint endpoint(address, o.port);
        acceptor.open(endpoint.protocol(), ec);
        // Each step runs only if the one before it succeeded, so ec keeps the first failure for
        // the message below. Address reuse must be set before bind to have an effect.
        if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) acceptor.bind(endpoint, ec);
        if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            throw std::runtime_error("Cannot listen on " + o.address + " port " + std::to_string(o.port) + ": " +
                                     ec.message());
        }
        // With port 0 in the options the system picks one, so the real number is read back from
        // the socket.
        port = acceptor.local_endpoint().port();
    }

    void Accept() {
        // Each connection gets its own strand, so its handlers do not overlap although several
        // threads run the io context. The raw this relies on Stop joining those threads before
        // Impl is destroyed.
        acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
            if (!acceptor.is_open() || shared->stopping) return;
            // A failed accept costs just that connection; the loop goes on with the next one.
            if (!ec) std::make_shared<HttpConnection>(std::move(socket), tls, shared)->Run();
            Accept();
        });
    }

    // Destroyed in reverse: the io context (and the connections its queued
    // handlers hold) before the TLS context. Stop empties the pool after the
    // network threads have ended, since frames feed it and its jobs post
    // back to the io context.
    std::unique_ptr<WorkerPool> pool;
    std::shared_ptr<Shared> shared;
    ssl::context tls;
    asio::io_context io;
    tcp::acceptor acceptor;
    std::uint16_t port = 0;
    // Keeps io.run from returning while there is nothing to do; Stop lets go of it.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<std::thread> threads;
    // Plain flags without a lock, so calls of Start and Stop must not overlap.
    bool started = false;
    bool stopped = false;
};

ServiceFront::ServiceFront(FrontOptions options, CommandHandler& handler, SiteBackend& site)
    : impl_(std::make_unique<Impl>(std::move(options), handler, site)) {}

// Does nothing more if Stop was already called.
ServiceFront::~ServiceFront() { Stop(); }

void ServiceFront::Start() {
    // A front runs once: a second Start is ignored, and so is one after Stop.
    if (impl_->started || impl_->stopped) return;
    impl_->started = true;
    impl_->work.emplace(impl_->io.get_executor());
    asio::post(impl_->acceptor.get_executor(), [impl = impl_.get()] { impl->Accept(); });
    std::size_t count = std::max<std::size_t>(1, impl_->shared->options.ioThreads);
    for (std::size_t i = 0; i < count; ++i) {
        impl_->threads.emplace_back([impl = impl_.get()] {
            // An exception from a handler leaves io.run, so it is logged and the thread goes back
            // in. A normal return means that the context was stopped or has no work left, and it
            // ends the thread.
            for (;;) {
                try {
                    impl->io.run();
                    return;
                } catch (const std::exception& e) {
                    Systemf::Log::Error(std::string("Network thread: ") + e.what());
                }
            }
        });
    }
}

// Shuts down in stages: no new connections, a polite close, a hard close, then the network threads
// and last the workers. It blocks throughout and must not be called from a network thread, which
// would have to join itself.
void ServiceFront::Stop() {
    if (impl_->stopped) return;
    impl_->stopped = true;
    // Set before the acceptor is closed, so a connection accepted in between is not started.
    impl_->shared->stopping = true;
    if (impl_->started) {
        // Closed on its own strand, where the accept handlers run, so the two cannot collide.
        asio::post(impl_->acceptor.get_executor(), [impl = impl_.get()] {
            boost::system::error_code ignored;
            impl->acceptor.close(ignored);
        });
        for (auto& connection : impl_->shared->Open()) connection->Shutdown();
        impl_->work.reset();
        // Peers get a little time to answer the close; then their sockets
        // are closed, so none is left waiting on a connection that is gone.
        auto waitForConnections = [&](std::chrono::steady_clock::duration grace) {
            auto deadline = std::chrono::steady_clock::now() + grace;
            // Ends as soon as the list is empty, checking every 10 ms, so the full grace is spent
            // only when some connection hangs on.
            while (!impl_->shared->Open().empty() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(10ms);
            }
        };
        waitForConnections(STOP_GRACE);
        // Asks for the list again, so it covers what is still open now, including sessions
        // upgraded after the first pass.
        for (auto& connection : impl_->shared->Open()) connection->Abort();
        // Abort only posts the close, so the network threads get a moment to carry it out before
        // the context stops.
        waitForConnections(200ms);
        impl_->io.stop();
        for (std::thread& thread : impl_->threads) thread.join();
        impl_->threads.clear();
        // No frame can reach the pool now. Calls under way finish and post
        // their answers to the stopped io context, which drops them.
        impl_->pool.reset();
    } else {
        // Without Start there are no network threads and no connections, so only the workers have
        // to end.
        impl_->pool.reset();
    }
}

// Valid before Start as well, since the constructor binds the port.
std::uint16_t ServiceFront::Port() const { return impl_->port; }

// Counts connections still in the TLS handshake or in plain HTTP along with the WebSocket
// sessions.
std::size_t ServiceFront::ConnectionCount() const { return impl_->shared->Open().size(); }

}  // namespace Lumavell::Server::Front
