/*
 * Runs a WebSocket client as a chain of asynchronous steps on one strand, served by one thread.
 * Connect posts DoConnect, which waits out the delay and then takes one Connection through
 * Resolve, ConnectTcp, HandshakeTls and HandshakeWebSocket to a loop of Reads, while Send fills a
 * queue that Write drains. The steps check Live before going on, so a replaced or ended connection
 * drops out of the chain. Fail and Closed report an end to NetManager; GiveUp ends a connection
 * without a report. Nothing posted runs until Start has created the thread, and Dispose posts
 * Shutdown before it joins.
 */
#include "net/WssTransport.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <pthread.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "net/NetError.h"
#include "net/NetManager.h"
#include "toolkit/Log.h"

namespace Lumavell::Net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Strand = asio::strand<asio::io_context::executor_type>;
using Socket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

namespace {

// The longest Dispose waits for the network loop to end by itself before it stops the loop.
constexpr std::chrono::milliseconds closeGrace{300};

// Builds the client's TLS settings once; each Connection's socket is made from them. Failures
// throw NetError, so a bad CA file already stops the WssTransport constructor.
ssl::context MakeTlsContext(const std::filesystem::path& caFile) {
    ssl::context context(ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    // An OpenSSL client does not insist on a valid certificate by default; this makes the
    // handshake fail without one.
    context.set_verify_mode(ssl::verify_peer);
    boost::system::error_code ec;
    if (caFile.empty()) {
        context.set_default_verify_paths(ec);
        if (ec) throw NetError("The system's trusted certificates cannot be loaded: " + ec.message());
    } else {
        // Checked first so that a wrong path gets its own message instead of OpenSSL's. With a CA
        // file given, the system's certificates are not loaded, so a chain must end in that file.
        std::error_code exists;
        if (!std::filesystem::is_regular_file(caFile, exists)) {
            throw NetError("The service CA file " + caFile.string() + " does not exist or is no file");
        }
        context.load_verify_file(caFile.string(), ec);
        if (ec) {
            throw NetError("The service CA file " + caFile.string() +
                           " holds no PEM certificate that can be used: " + ec.message());
        }
    }
    return context;
}

// A failed TLS handshake says why the peer was refused when it was its
// certificate ("certificate verify failed" alone does not).
std::string HandshakeFailure(Socket& socket, const boost::system::error_code& ec) {
    std::string text = "TLS handshake failed: " + ec.message();
    long verify = SSL_get_verify_result(socket.next_layer().native_handle());
    // The verify result stays X509_V_OK when the handshake broke for another reason, such as a
    // dropped connection; the text then carries the first message alone.
    if (verify != X509_V_OK) text += std::string(" (") + X509_verify_cert_error_string(verify) + ")";
    return text;
}

// One connection attempt and, once it opens, the connection. Owned by the
// handlers of its pending operations and by Impl while it is the current one.
struct Connection {
    Connection(Strand& strand, ssl::context& tls, std::uint64_t generation)
        : generation(generation), socket(strand, tls), delay(strand), resolver(strand) {}

    // The number Connect was given. Notifications carry it, and DoSend compares it, so a late
    // frame cannot go out on a newer connection.
    const std::uint64_t generation;
    Socket socket;
    // Holds back the start of the attempt; a zero delay passes through it too.
    asio::steady_timer delay;
    tcp::resolver resolver;
    beast::flat_buffer buffer;
    std::deque<std::string> outbox;  // frames to write, the front one being written
    // A WebSocket stream allows one async_write at a time; while this is true, DoSend only queues.
    bool writing = false;
    // True from the WebSocket handshake until GiveUp. It decides whether GiveUp says goodbye or
    // just closes the TCP socket.
    bool open = false;
    // Its end has been reported, or it has been given up: no more notifications.
    bool finished = false;
};

}  // namespace

// The state shared by the steps. Apart from the atomic flag and the members used by Start and
// Dispose, it belongs to the network thread and has no lock, so other threads must post to the
// strand to reach it.
struct WssTransport::Impl {
    explicit Impl(Options opts)
        : options(std::move(opts)),
          strand(asio::make_strand(io)),
          work(asio::make_work_guard(io)),
          tls(MakeTlsContext(options.caFile)),
          pingTimer(strand),
          expiryTimer(strand) {}

    // All below run on the network thread.
    void DoConnect(std::uint64_t generation, std::chrono::milliseconds wait);
    void Resolve(const std::shared_ptr<Connection>& c);
    void ConnectTcp(const std::shared_ptr<Connection>& c, std::vector<tcp::endpoint> endpoints);
    void HandshakeTls(const std::shared_ptr<Connection>& c);
    void HandshakeWebSocket(const std::shared_ptr<Connection>& c);
    void Read(const std::shared_ptr<Connection>& c);
    void DoSend(std::uint64_t generation, std::string text);
    void Write(const std::shared_ptr<Connection>& c);
    void Fail(const std::shared_ptr<Connection>& c, const std::string& message);
    void Closed(const std::shared_ptr<Connection>& c);
    void GiveUp(const std::shared_ptr<Connection>& c);
    void Shutdown();
    void ArmPing();
    void ArmExpiry();
    // False once the connection is replaced, ended or the transport disposed. It is asked again
    // after each notification that is followed by another step, since the handler or another
    // thread may have called Dispose meanwhile.
    bool Live(const std::shared_ptr<Connection>& c) const { return c == current && !c->finished && !disposed; }
    // NetManager's notification, on this thread; a fault in it must not end
    // the thread (its callers' code runs inside).
    template <class F>
    void Notify(F&& f) {
        try {
            f(*net);
        } catch (const std::exception& e) {
            Systemf::Log::Error(std::string("The service connection's handler failed: ") + e.what());
        } catch (...) {
            Systemf::Log::Error("The service connection's handler failed");
        }
    }

    // Declared before tls because members are built in this order and MakeTlsContext reads
    // options.caFile.
    Options options;
    // Destroyed last: every I/O object below belongs to it.
    asio::io_context io;
    Strand strand;
    // Keeps io.run from returning while nothing is pending; Shutdown releases it so that the loop
    // can end.
    asio::executor_work_guard<asio::io_context::executor_type> work;
    ssl::context tls;
    asio::steady_timer pingTimer;
    asio::steady_timer expiryTimer;
    // The newest attempt or connection, null before the first Connect and after Shutdown. A
    // finished one stays here until the next generation replaces it.
    std::shared_ptr<Connection> current;
    NetManager* net = nullptr;

    // Atomic because callers' threads read it in Connect and Send while handlers read it on the
    // network thread.
    std::atomic<bool> disposed{false};
    std::mutex lifecycleMutex;  // Start and Dispose
    std::thread thread;
    std::mutex stoppedMutex;
    std::condition_variable stoppedChanged;
    bool stopped = false;  // the thread's loop has returned
};

void WssTransport::Impl::DoConnect(std::uint64_t generation, std::chrono::milliseconds wait) {
    if (disposed) return;
    // NetManager has given the old socket up (an unanswered ping, for one).
    if (current && current->generation != generation) GiveUp(current);
    // A repeated Connect for the same generation does nothing, even when that connection has
    // already failed; a retry needs a new number.
    if (current && current->generation == generation) return;
    auto c = std::make_shared<Connection>(strand, tls, generation);
    current = c;
    c->delay.expires_after(wait);
    // The handler's copy of c keeps the connection alive while the timer runs, even if current has
    // moved on. The later steps do the same.
    c->delay.async_wait([this, c](boost::system::error_code ec) {
        if (ec || !Live(c)) return;
        Resolve(c);
    });
}

void WssTransport::Impl::Resolve(const std::shared_ptr<Connection>& c) {
    const ServiceEndpoint& endpoint = options.endpoint;
    // A literal address skips the name lookup and gives a list of one endpoint; a name may give
    // several, which ConnectTcp tries in turn.
    if (endpoint.IsIpAddress()) {
        boost::system::error_code ec;
        auto address = asio::ip::make_address(endpoint.host, ec);
        if (ec) return Fail(c, "Bad address " + endpoint.host + ": " + ec.message());
        ConnectTcp(c, {tcp::endpoint(address, endpoint.port)});
        return;
    }
    c->resolver.async_resolve(endpoint.host, std::to_string(endpoint.port),
                              [this, c](boost::system::error_code ec, tcp::resolver::results_type results) {
                                  if (!Live(c)) return;
                                  if (ec) return Fail(c, "Cannot find " + options.endpoint.host + ": " + ec.message());
                                  ConnectTcp(c, {results.begin(), results.end()});
                              });
}

void WssTransport::Impl::ConnectTcp(const std::shared_ptr<Connection>& c, std::vector<tcp::endpoint> endpoints) {
    auto& tcpStream = beast::get_lowest_layer(c->socket);
    // One deadline for the whole list of endpoints, not one for each. It is not renewed for TLS,
    // so with the default 10000 ms, a connect that took 7 s leaves 3 s for the TLS handshake.
    tcpStream.expires_after(options.connectTimeout);
    // The sequence must live until the connect completes.
    auto sequence = std::make_shared<std::vector<tcp::endpoint>>(std::move(endpoints));
    tcpStream.async_connect(*sequence, [this, c, sequence](boost::system::error_code ec, const tcp::endpoint&) {
        if (!Live(c)) return;
        if (ec) return Fail(c, "Cannot connect to " + options.endpoint.Url() + ": " + ec.message());
        HandshakeTls(c);
    });
}

void WssTransport::Impl::HandshakeTls(const std::shared_ptr<Connection>& c) {
    const std::string& host = options.endpoint.host;
    SSL* handle = c->socket.next_layer().native_handle();
    // The name (or address) the certificate must carry; a name is also sent
    // as SNI so a server with several sites picks the right certificate.
    bool named = true;
    if (options.endpoint.IsIpAddress()) {
        // Both branches expect 1 from OpenSSL for success. A certificate is matched against an
        // address in a different field than a name, hence the two ways of setting it.
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), host.c_str()) == 1;
    } else {
        // Refuses certificates whose wildcard covers only part of a label, such as "w*"; a label
        // that is just "*" still matches.
        SSL_set_hostflags(handle, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        named = SSL_set1_host(handle, host.c_str()) == 1 && SSL_set_tlsext_host_name(handle, host.c_str()) == 1;
    }
    // Stops before the handshake: without an expected name OpenSSL would check the chain but not
    // whom the certificate was issued to.
    if (!named) return Fail(c, "Cannot set the expected name " + host + " for the TLS handshake");
    c->socket.next_layer().async_handshake(ssl::stream_base::client, [this, c](boost::system::error_code ec) {
        if (!Live(c)) return;
        if (ec) return Fail(c, HandshakeFailure(c->socket, ec));
        HandshakeWebSocket(c);
    });
}

void WssTransport::Impl::HandshakeWebSocket(const std::shared_ptr<Connection>& c) {
    // The WebSocket keeps its own time limits from here on.
    beast::get_lowest_layer(c->socket).expires_never();
    websocket::stream_base::timeout limits{};
    // The WebSocket handshake gets a full connectTimeout of its own, counted from its start.
    limits.handshake_timeout = options.connectTimeout;
    limits.idle_timeout = websocket::stream_base::none();  // NetManager's ping finds dead connections
    limits.keep_alive_pings = false;
    c->socket.set_option(limits);
    c->socket.set_option(websocket::stream_base::decorator(
        [](websocket::request_type& request) { request.set(beast::http::field::user_agent, "Lumavell"); }));
    c->socket.read_message_max(options.maxMessageBytes);
    // Marks outgoing messages as text frames; Read likewise accepts only text.
    c->socket.text(true);
    const ServiceEndpoint& endpoint = options.endpoint;
    // An IPv6 address needs brackets, or its colons would run into the port's: host "::1" with
    // port 8443 becomes "[::1]:8443".
    std::string hostHeader = (endpoint.host.find(':') != std::string::npos ? "[" + endpoint.host + "]"
                                                                           : endpoint.host) +
                             ":" + std::to_string(endpoint.port);
    c->socket.async_handshake(hostHeader, endpoint.path, [this, c](boost::system::error_code ec) {
        if (!Live(c)) return;
        if (ec) return Fail(c, "WebSocket handshake with " + options.endpoint.Url() + " failed: " + ec.message());
        // Set before OnOpen is told, because DoSend drops frames while it is false. Frames sent
        // from inside OnOpen are posted and reach DoSend after this handler.
        c->open = true;
        Notify([&](NetManager& n) { n.OnOpen(c->generation); });
        if (Live(c)) Read(c);
    });
}

void WssTransport::Impl::Read(const std::shared_ptr<Connection>& c) {
    // One read is pending at a time, and the next starts only after OnMessage returns, so messages
    // arrive in order and a slow handler delays the following ones.
    c->socket.async_read(c->buffer, [this, c](boost::system::error_code ec, std::size_t) {
        if (!Live(c)) return;
        if (ec == websocket::error::closed) return Closed(c);
        if (ec) return Fail(c, ec.message());
        if (c->socket.got_text()) {
            std::string text = beast::buffers_to_string(c->buffer.data());
            // async_read appends to the buffer, so without this the next message would begin with
            // this one's text.
            c->buffer.consume(c->buffer.size());
            Notify([&](NetManager& n) { n.OnMessage(c->generation, text); });
        } else {
            c->buffer.consume(c->buffer.size());
            Systemf::Log::Warning("A binary frame from the service was ignored");
        }
        if (Live(c)) Read(c);
    });
}

void WssTransport::Impl::DoSend(std::uint64_t generation, std::string text) {
    const std::shared_ptr<Connection>& c = current;
    // A frame for a connection that is gone is dropped: NetManager is being
    // told of its loss and fails its calls.
    if (!c || c->generation != generation || !c->open || !Live(c)) return;
    c->outbox.push_back(std::move(text));
    // With a write under way the frame just waits; that write's handler goes on to it.
    if (!c->writing) Write(c);
}

// Sends the front frame, then calls itself until the queue is empty. If three frames are posted
// quickly, the first starts the write and the other two follow from the handler, in order. Call it
// only with a non-empty queue and no write running.
void WssTransport::Impl::Write(const std::shared_ptr<Connection>& c) {
    c->writing = true;
    // async_write borrows the string's memory, so the frame stays at the front until the handler
    // pops it. Adding at the back of a deque does not move the elements already there.
    c->socket.async_write(asio::buffer(c->outbox.front()), [this, c](boost::system::error_code ec, std::size_t) {
        c->writing = false;
        if (!Live(c)) return;
        if (ec) return Fail(c, "Sending failed: " + ec.message());
        c->outbox.pop_front();
        if (!c->outbox.empty()) Write(c);
    });
}

void WssTransport::Impl::Fail(const std::shared_ptr<Connection>& c, const std::string& message) {
    // Set before the close: other pending operations then come back with an error, and their
    // handlers stop at Live instead of reporting the same end again.
    c->finished = true;
    c->outbox.clear();
    beast::get_lowest_layer(c->socket).close();
    Notify([&](NetManager& n) { n.OnError(c->generation, message); });
}

void WssTransport::Impl::Closed(const std::shared_ptr<Connection>& c) {
    c->finished = true;
    c->outbox.clear();
    // The close code and text the peer sent, copied before the socket is closed and handed on to
    // OnClose.
    websocket::close_reason reason = c->socket.reason();
    beast::get_lowest_layer(c->socket).close();
    Notify([&](NetManager& n) { n.OnClose(c->generation, reason.code, std::string(reason.reason.c_str())); });
}

// Ends a connection that NetManager no longer wants, at whatever step it is. Marking it finished
// makes the handlers cancelled below return without a word.
void WssTransport::Impl::GiveUp(const std::shared_ptr<Connection>& c) {
    if (c->finished) return;  // already closed when its end was reported
    c->finished = true;
    c->outbox.clear();
    c->delay.cancel();
    c->resolver.cancel();
    if (!c->open) {
        beast::get_lowest_layer(c->socket).close();
        return;
    }
    // Said goodbye to; at shutdown Dispose waits for that only a moment.
    c->open = false;
    // The handler holds c, so the connection outlives current until the goodbye ends. It does not
    // use Impl, and closes the TCP socket whether or not the peer answered.
    c->socket.async_close(websocket::close_code::normal,
                          [c](boost::system::error_code) { beast::get_lowest_layer(c->socket).close(); });
}

void WssTransport::Impl::Shutdown() {
    pingTimer.cancel();
    expiryTimer.cancel();
    if (current) GiveUp(current);
    current.reset();
    // With the work guard gone, io.run returns as soon as the last pending handler, usually the
    // goodbye's, has run.
    work.reset();
}

void WssTransport::Impl::ArmPing() {
    pingTimer.expires_after(options.pingInterval);
    pingTimer.async_wait([this](boost::system::error_code ec) {
        // Cancelling does not recall a handler that is already queued with success, so disposed is
        // checked as well.
        if (ec || disposed) return;
        Notify([](NetManager& n) { n.Ping(); });
        // Armed again only after Ping returns, so pings never pile up; the interval counts from
        // that moment.
        ArmPing();
    });
}

void WssTransport::Impl::ArmExpiry() {
    expiryTimer.expires_after(options.expiryTick);
    expiryTimer.async_wait([this](boost::system::error_code ec) {
        if (ec || disposed) return;
        Notify([](NetManager& n) { n.ExpireCalls(); });
        ArmExpiry();
    });
}

WssTransport::WssTransport(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Must not run on the network thread: Dispose would return there without joining, and destroying a
// joinable std::thread ends the program.
WssTransport::~WssTransport() { Dispose(); }

const ServiceEndpoint& WssTransport::Endpoint() const { return impl_->options.endpoint; }

void WssTransport::Start(NetManager& net) {
    std::lock_guard lock(impl_->lifecycleMutex);
    // A second Start, or one after Dispose, has no effect.
    if (impl_->thread.joinable() || impl_->disposed) return;
    impl_->net = &net;
    // The raw pointer is good for as long as the thread runs, because the destructor joins it
    // before impl_ goes. net is set above, before the thread that reads it exists.
    asio::post(impl_->strand, [impl = impl_.get()] {
        impl->ArmPing();
        impl->ArmExpiry();
    });
    impl_->thread = std::thread([impl = impl_.get()] {
        pthread_setname_np(pthread_self(), "lumavell-net");
        // An exception from a handler leaves io.run, but the context is not stopped, so run can
        // simply be called again and the remaining handlers go on.
        for (;;) {
            try {
                impl->io.run();
                break;
            } catch (const std::exception& e) {
                Systemf::Log::Error(std::string("The service connection's thread caught: ") + e.what());
            }
        }
        std::lock_guard stoppedLock(impl->stoppedMutex);
        impl->stopped = true;
        impl->stoppedChanged.notify_all();
    });
}

void WssTransport::Dispose() {
    std::lock_guard lock(impl_->lifecycleMutex);
    // The exchange lets just one call post Shutdown. Later calls still go on to the join if the
    // thread has not been joined, for example after a first call from a callback.
    if (!impl_->disposed.exchange(true) && impl_->thread.joinable()) {
        asio::post(impl_->strand, [impl = impl_.get()] { impl->Shutdown(); });
    }
    if (!impl_->thread.joinable() || impl_->thread.get_id() == std::this_thread::get_id()) return;
    // The loop ends by itself once the goodbye is said; a peer that does not
    // answer it (or anything else still pending) is cut short.
    {
        std::unique_lock stoppedLock(impl_->stoppedMutex);
        // The condition covers a loop that ended before the wait began, when the notification
        // would have been missed.
        impl_->stoppedChanged.wait_for(stoppedLock, closeGrace, [&] { return impl_->stopped; });
    }
    impl_->io.stop();
    impl_->thread.join();
}

// May be called before Start; the request then waits in the queue until the thread runs.
void WssTransport::Connect(std::uint64_t generation, std::chrono::milliseconds delay) {
    if (impl_->disposed) return;
    asio::post(impl_->strand, [impl = impl_.get(), generation, delay] { impl->DoConnect(generation, delay); });
}

void WssTransport::Send(std::uint64_t generation, std::string text) {
    if (impl_->disposed) return;
    // Posts to the strand run in the order they were made, so one thread's frames leave in the
    // order of its calls. mutable lets the handler move the text out.
    asio::post(impl_->strand, [impl = impl_.get(), generation, text = std::move(text)]() mutable {
        impl->DoSend(generation, std::move(text));
    });
}

}  // namespace Lumavell::Net
