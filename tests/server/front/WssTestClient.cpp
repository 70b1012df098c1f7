/*
 * Wraps Boost.Beast in blocking calls that a test can make from one thread. Both kinds of client
 * first set up a TLS context that trusts the given CA file and then connect through the same
 * helper, which checks the server's name. The WebSocket client keeps its connection and at most
 * one pending read between calls, and its I/O context runs only inside `Receive` and the
 * destructor. An HTTPS request builds everything anew and drops it when the response has been
 * read.
 */
#include "WssTestClient.h"

#include <utility>

#include <openssl/ssl.h>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Lumavell::Server::Front::Testing {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// Without `verify_peer` a client context accepts any certificate, and the tests would prove
// nothing about the development one.
void VerifiedContext(ssl::context& tls, const std::filesystem::path& caFile) {
    tls.load_verify_file(caFile.string());
    tls.set_verify_mode(ssl::verify_peer);
}

void ConnectTls(asio::io_context& io, TlsStream& stream, std::uint16_t port) {
    if (!SSL_set_tlsext_host_name(stream.native_handle(), "localhost")) throw std::runtime_error("SNI");
    stream.set_verify_callback(ssl::host_name_verification("localhost"));
    tcp::resolver resolver(io);
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(10));
    beast::get_lowest_layer(stream).connect(resolver.resolve("127.0.0.1", std::to_string(port)));
    stream.handshake(ssl::stream_base::client);
}

}  // namespace

// `io` and `tls` are declared before `ws`, so they outlive the stream built on them.
struct WssTestClient::Impl {
    Impl(std::uint16_t port, const std::filesystem::path& caFile) : tls(ssl::context::tls_client) {
        VerifiedContext(tls, caFile);
        // Created only now, because a TLS stream takes its verify mode from the context at
        // creation. This is why `ws` is an optional.
        ws.emplace(io, tls);
        ConnectTls(io, ws->next_layer(), port);
        // Clears the expiry set while connecting, which would otherwise cut off later asynchronous
        // reads.
        beast::get_lowest_layer(*ws).expires_never();
        ws->handshake("localhost:" + std::to_string(port), "/websocket");
    }

    asio::io_context io;
    ssl::context tls;
    std::optional<websocket::stream<TlsStream>> ws;
    beast::flat_buffer buffer;
    // True while an asynchronous read is outstanding, which may last over several `Receive` calls;
    // `done` tells that it has completed.
    bool reading = false;
    bool done = false;
    beast::error_code result;
    std::optional<CloseInfo> closed;
};

WssTestClient::WssTestClient(std::uint16_t port, const std::filesystem::path& caFile)
    : impl_(std::make_unique<Impl>(port, caFile)) {}

// Says goodbye with a normal close unless the connection has already ended. The wait is limited to
// two seconds, so a server that does not answer cannot hang the test.
WssTestClient::~WssTestClient() {
    if (!impl_->closed) {
        beast::error_code ignored;
        beast::get_lowest_layer(*impl_->ws).expires_after(std::chrono::seconds(2));
        impl_->ws->async_close(websocket::close_code::normal, [](beast::error_code) {});
        impl_->io.restart();
        impl_->io.run_for(std::chrono::seconds(2));
    }
}

// Blocks until the whole frame is written, and throws when the connection is gone.
void WssTestClient::Send(std::string_view text) {
    impl_->ws->text(true);
    impl_->ws->write(asio::buffer(text.data(), text.size()));
}

void WssTestClient::SendBinary(std::string_view bytes) {
    impl_->ws->binary(true);
    impl_->ws->write(asio::buffer(bytes.data(), bytes.size()));
    // The frame type is a setting that stays on the stream, so it is put back to text.
    impl_->ws->text(true);
}

// Beast allows one read at a time, so a read that times out is left pending and the next call
// waits for that same read. A frame arriving between a 500 ms call that gave up and the following
// call is therefore not lost.
std::optional<std::string> WssTestClient::Receive(std::chrono::milliseconds timeout) {
    Impl& c = *impl_;
    if (c.closed) return std::nullopt;
    if (!c.reading) {
        c.reading = true;
        c.done = false;
        c.ws->async_read(c.buffer, [&c](beast::error_code ec, std::size_t) {
            c.done = true;
            c.result = ec;
        });
    }
    // An I/O context that ran out of work stays stopped until it is restarted, and would then run
    // no handlers.
    c.io.restart();
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!c.done && std::chrono::steady_clock::now() < deadline) c.io.run_one_until(deadline);
    if (!c.done) return std::nullopt;
    c.reading = false;
    // Any read error ends the connection for this client, not only a close frame. The code and
    // reason are those of the close frame, if one came.
    if (c.result) {
        websocket::close_reason reason = c.ws->reason();
        c.closed = CloseInfo{static_cast<int>(reason.code), std::string(reason.reason.data(), reason.reason.size())};
        return std::nullopt;
    }
    std::string text = beast::buffers_to_string(c.buffer.data());
    // The next read appends to the buffer, so without this the frames would run together.
    c.buffer.clear();
    return text;
}

// The timeout starts afresh for each skipped frame. The search is on raw text, so it counts on
// JSON without a space after the colon.
std::optional<std::string> WssTestClient::ReceiveAnswer(std::chrono::milliseconds timeout) {
    for (;;) {
        auto text = Receive(timeout);
        if (!text || text->find("\"command\":\"SvAppSecureHandshake\"") == std::string::npos) return text;
    }
}

std::optional<WssTestClient::CloseInfo> WssTestClient::Closed() const { return impl_->closed; }

HttpsResponse HttpsRequest(std::uint16_t port, const std::filesystem::path& caFile, std::string_view method,
                           std::string_view target, std::string_view body, std::string_view contentType) {
    asio::io_context io;
    ssl::context tls(ssl::context::tls_client);
    VerifiedContext(tls, caFile);
    TlsStream stream(io, tls);
    ConnectTls(io, stream, port);
    http::request<http::string_body> request;
    request.method_string(beast::string_view(method.data(), method.size()));
    // The target is not normalised, so a path such as `/covers/../secret` reaches the server as
    // written.
    request.target(beast::string_view(target.data(), target.size()));
    request.version(11);
    request.set(http::field::host, "localhost:" + std::to_string(port));
    request.set(http::field::connection, "close");
    if (!contentType.empty())
        request.set(http::field::content_type, beast::string_view(contentType.data(), contentType.size()));
    request.body() = std::string(body);
    // Sets the content length from the body, so it has to come after the body is assigned.
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Raises the parser's limit to 64 MiB, so that large downloads can be read.
    parser.body_limit(64 * 1024 * 1024);
    http::read(stream, buffer, parser);
    auto& response = parser.get();
    HttpsResponse out;
    out.status = static_cast<int>(response.result_int());
    for (const auto& field : response) {
        std::string name(field.name_string().data(), field.name_string().size());
        // Header names are matched without regard to case, so tests can look up "content-type"
        // however the server spells it. If a name is repeated, the last value wins.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
        out.headers[name] = std::string(field.value().data(), field.value().size());
    }
    out.body = response.body();
    beast::error_code ignored;
    // The response is already complete, so an unclean end of the TLS session does not matter.
    stream.shutdown(ignored);
    return out;
}

}  // namespace Lumavell::Server::Front::Testing
