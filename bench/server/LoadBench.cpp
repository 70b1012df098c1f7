// Load on the service over loopback: many clients at once, each sending one
// request at a time from a mix (ping, MIDI search, record list, trial upload)
// for a set time, with requests per second, median and 99th-percentile
// latency and errors. The same clients run first against a bare Beast echo
// server over the same TLS, the ceiling that the service's own work is
// measured against.
//
//   server_load_bench [--clients 200] [--seconds 60] [--midi FILE.mid]
//                     [--url wss://localhost:8443/websocket --ca CERT.pem] [--users N]
//
// Without --url the service runs in this process over a stub command handler
// (the front alone); with it, the clients load a running lumavell-server.
// --midi names the piece the search, record list and trials are about (its
// hash; the trial is a full play of all misses, which the service's checks
// accept). --users N: the clients log in as load0 … load<N-1> with the
// password "load password" (run-load.sh makes the accounts; the service
// stores plays of logged-in users only) instead of introducing a device.
//
// All Beast code of the benchmark is in this file.

#include <utility>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/RequestId.h"
#include "net/ServiceEndpoint.h"
#include "net/Trial.h"
#include "server/commands/ChartFigures.h"
#include "server/front/DevCertificate.h"
#include "server/front/ServiceFront.h"
#include "storage/JsonContext.h"
#include "toolkit/Log.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace Lumavell;

// ---- the ceiling: a WebSocket server that writes every frame back ----

class EchoSession : public std::enable_shared_from_this<EchoSession> {
public:
    EchoSession(tcp::socket socket, ssl::context& tls) : ws_(std::move(socket), tls) {}
    // TLS comes first, then the WebSocket upgrade, then the read loop. Each handler holds a shared
    // pointer to the session, so the session lives as long as an operation is pending. On an error
    // no new operation starts and the session goes away by itself. Must be called on an object
    // already owned by a shared_ptr, or shared_from_this() throws.
    void Run() {
        ws_.next_layer().async_handshake(ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            self->ws_.async_accept([self](beast::error_code ec) {
                if (!ec) self->Read();
            });
        });
    }

private:
    void Read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            self->ws_.text(true);
            self->ws_.async_write(self->buffer_.data(), [self](beast::error_code ec, std::size_t) {
                if (ec) return;
                // Cleared only once the write is done, because async_write sends straight from
                // this memory. Left uncleared, the next message would be appended to the last one
                // and the echo would no longer equal what the client sent.
                self->buffer_.clear();
                self->Read();
            });
        });
    }
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
    beast::flat_buffer buffer_;
};

// Listens on loopback at a port the system picks, which Port() then reports. The given number of
// threads share one io_context, and the destructor stops and joins them.
class EchoServer {
public:
    EchoServer(const Server::Front::CertificateFiles& files, std::size_t threads)
        : tls_(ssl::context::tls_server), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        tls_.use_certificate_chain_file(files.certificate.string());
        tls_.use_private_key_file(files.key.string(), ssl::context::pem);
        // Queued before the threads start: run() returns at once when the context has no work.
        Accept();
        for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
    }
    ~EchoServer() {
        // Does not wait for open sessions: stop() makes every run() return, and the joins make
        // sure no handler still uses the members when they are destroyed.
        io_.stop();
        for (auto& thread : threads_) thread.join();
    }
    std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }

private:
    void Accept() {
        // Each accepted socket gets its own strand, so the handlers of one session never overlap
        // although several threads run the context. Accept() queues itself again after a failure
        // too, so one bad connection does not end the listening.
        acceptor_.async_accept(asio::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
            if (!ec) std::make_shared<EchoSession>(std::move(socket), tls_)->Run();
            Accept();
        });
    }
    // Declared first so that it is destroyed last, after the acceptor that refers to it.
    asio::io_context io_;
    ssl::context tls_;
    tcp::acceptor acceptor_;
    std::vector<std::thread> threads_;
};

// ---- the stub service for runs without --url ----

class StubHandler : public Server::CommandHandler {
public:
    // Answers at once with ready JSON text, so the run measures the front and next to nothing
    // behind it. A ping gets back its own "time" argument, which the load clients always send; the
    // MIDI search and the record list fall through to the empty list.
    Server::CommandOutcome Handle(Server::Caller&, std::string_view command, const Jsonf::Value& args) override {
        if (command == "ClAppPing") return Server::CommandOutcome::Ok(json_.Stringify(*args.Find("time")));
        if (command == "ClAppHandshake") return Server::CommandOutcome::Ok("null");
        if (command == "ClAppTrialUpload") return Server::CommandOutcome::Ok("true");
        return Server::CommandOutcome::Ok("[]");
    }

private:
    Jsonf::JsonContext json_;
};

// Has nothing to give: no MIDI file, no cover and a default sign-up outcome. The load clients talk
// over the WebSocket alone, so the runs need no more than an object to hand to the front.
class NoSite : public Server::SiteBackend {
public:
    std::optional<std::string> MidiFile(std::string_view) override { return std::nullopt; }
    std::optional<std::string> Cover(std::string_view) override { return std::nullopt; }
    Server::SignUpOutcome SignUp(std::string_view, std::string_view, std::string_view) override { return {}; }
};

// ---- the clients ----

struct Mix {
    // MD5 of the piece's bytes in hexadecimal, as Md5Hex makes it.
    std::string hash;
    // Clients log in as load0 … load<users-1> (password LOAD_PASSWORD); 0:
    // they introduce their device only.
    int users = 0;
    Net::Trial trial;  // without playId; each upload gets a fresh one
};

constexpr const char* LOAD_PASSWORD = "load password";

// What one client saw. Only that client's handlers write it, and RunLoad reads it after joining
// the threads, so it needs no lock. A wrong answer adds both a latency and an error; a broken
// connection adds an error without a latency.
struct Tally {
    std::vector<double> latencies;  // ms
    std::size_t errors = 0;
    std::size_t failedConnections = 0;
    std::string firstError;
};

// Two lower-case digits per byte, high half first: 0xA5 gives 10 and 5, so "a5".
std::string Hex(const unsigned char* bytes, std::size_t size) {
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        hex += "0123456789abcdef"[bytes[i] >> 4];
        hex += "0123456789abcdef"[bytes[i] & 15];
    }
    return hex;
}

// A play id: 2 × `bytes` lower-case hexadecimal digits.
std::string RandomHex(std::size_t bytes) {
    // Sets the limit for `bytes`: at most 32. The play id asks for 16, which gives 32 digits.
    unsigned char random[32];
    RAND_bytes(random, static_cast<int>(bytes));
    return Hex(random, bytes);
}

// One connection with at most one request in flight. Connect leads through TCP, TLS, the WebSocket
// handshake and Identify to the connected callback, and there the client rests until Go. From then
// on Next and Read call each other until the end time or an error leads to Finish.
class LoadClient : public std::enable_shared_from_this<LoadClient> {
public:
    // The resolver gets a new strand and the stream takes over its executor, so all handlers of
    // this client run one after another even with several threads on `io`. This needs resolver_ to
    // be declared before ws_. `mix` is kept by reference and must outlive the client.
    LoadClient(asio::io_context& io, ssl::context& tls, const Net::ServiceEndpoint& endpoint, const Mix& mix, int index,
               bool echo)
        : resolver_(asio::make_strand(io)),
          ws_(resolver_.get_executor(), tls),
          endpoint_(endpoint),
          mix_(mix),
          index_(index),
          echo_(echo) {}

    // Connects, identifies by device, then waits for Go.
    void Connect(std::function<void(bool)> connected) {
        // Called exactly once, with true or false, whichever step ends the connecting. RunLoad
        // counts on that to know when all clients are done.
        connected_ = std::move(connected);
        // Names the wanted host in the TLS handshake; the next line makes the certificate match
        // that same name. Both must be set before the handshake starts in OnTcp.
        SSL_set_tlsext_host_name(ws_.next_layer().native_handle(), endpoint_.host.c_str());
        ws_.next_layer().set_verify_callback(ssl::host_name_verification(endpoint_.host));
        resolver_.async_resolve(endpoint_.host, std::to_string(endpoint_.port),
                                [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type found) {
                                    if (ec) return self->Connected(false);
                                    // This deadline covers the TCP connection and the TLS
                                    // handshake after it; OnTcp then switches it off.
                                    beast::get_lowest_layer(self->ws_).expires_after(std::chrono::seconds(30));
                                    beast::get_lowest_layer(self->ws_).async_connect(
                                        found, [self](beast::error_code ec, auto) { self->OnTcp(ec); });
                                });
    }

    void Go(Clock::time_point start, Clock::time_point end) {
        // RunLoad calls this from its own thread. Posting moves the work onto the client's strand,
        // where the handlers read these times.
        asio::post(ws_.get_executor(), [self = shared_from_this(), start, end] {
            self->start_ = start;
            self->end_ = end;
            self->Next();
        });
    }

    Tally tally;
    // Atomic because RunLoad polls it from another thread while the client runs. Also set for a
    // client that never got connected, so that nobody waits for it.
    std::atomic<bool> finished{false};

private:
    void OnTcp(beast::error_code ec) {
        if (ec) return Connected(false);
        ws_.next_layer().async_handshake(ssl::stream_base::client, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->Connected(false);
            // From here the WebSocket stream's own timeouts apply. Left running, the 30-second
            // deadline would cut the connection in the middle of the load.
            beast::get_lowest_layer(self->ws_).expires_never();
            self->ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            self->ws_.async_handshake(self->endpoint_.host + ":" + std::to_string(self->endpoint_.port),
                                      self->endpoint_.path, [self](beast::error_code ec) {
                                          if (ec) return self->Connected(false);
                                          self->Identify();
                                      });
        });
    }

    void Connected(bool ok) {
        if (!ok) {
            // A refused login or device counts here as well, not just a network failure.
            // `finished` is set before the callback runs, since the callback may let RunLoad go on
            // and look at it.
            ++tally.failedConnections;
            finished = true;
        }
        auto done = std::move(connected_);
        done(ok);
    }

    // Builds the next request of a fixed round of four: the counter values 0, 1, 2 and 3 give
    // ping, search, record list and upload, and 4 is a ping again. The new id stays in id_, where
    // Read looks for it in the answer.
    std::string Request() {
        Jsonf::JsonContext json;
        id_ = Net::RequestId::Generate();
        std::string args;
        const char* command = nullptr;
        switch (sent_++ % 4) {
            case 0:
                command = "ClAppPing";
                args = R"({"time":0})";
                break;
            case 1:
                command = "ClAppMidiListQuery";
                args = R"({"query":"a","page":0})";
                break;
            case 2:
                command = "ClAppMidiRecordList";
                args = R"({"hash":)" + json.Stringify(mix_.hash) + R"(,"page":0})";
                break;
            default: {
                command = "ClAppTrialUpload";
                Net::TrialUpload upload;
                // Copies just the Trial part of the upload from the shared mix; the play id is
                // then set fresh, so no two uploads carry the same one.
                static_cast<Net::Trial&>(upload) = mix_.trial;
                upload.playId = RandomHex(16);
                args = json.Stringify(upload);
            }
        }
        return R"({"id":")" + id_ + R"(","command":")" + command + R"(","args":)" + args + "}";
    }

    // Before the measured time: a login runs the password hash, which would
    // swamp the figures of the calls.
    void Identify() {
        id_ = Net::RequestId::Generate();
        if (mix_.users > 0) {
            // Clients share accounts when there are more of them than users: with 50 users, client
            // 120 logs in as load20, as do clients 20, 70 and 170.
            text_ = R"({"id":")" + id_ + R"(","command":"ClAppUserLogin","args":{"name":"load)" +
                    std::to_string(index_ % mix_.users) + R"(","password":")" + LOAD_PASSWORD + "\"}}";
        } else {
            text_ = R"({"id":")" + id_ + R"(","command":"ClAppHandshake","args":{"deviceId":"load-)" +
                    std::to_string(index_) + "\"}}";
        }
        ws_.text(true);
        // asio::buffer only points at the text, so the request has to sit in a member that stays
        // unchanged until the write is done.
        ws_.async_write(asio::buffer(text_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Connected(false);
            self->ReadIdentity();
        });
    }
    void ReadIdentity() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Connected(false);
            std::string answer = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.clear();
            // The service may send this message on its own. It is not the answer to the
            // identification, so it is dropped and the next message is read.
            if (answer.find(R"("command":"SvAppSecureHandshake")") != std::string::npos) return self->ReadIdentity();
            // The echo server sends the request itself back, which says nothing about success, so
            // any answer will do there. The service's answer must be free of an error member.
            bool ok = self->echo_ || answer.find(R"(,"error":)") == std::string::npos;
            if (!ok) self->tally.firstError = "identify: " + answer.substr(0, 300);
            self->Connected(ok);
        });
    }

    void Next() {
        // The time is checked only before sending. A request already under way at the end is still
        // answered and counted, which is why RunLoad waits a little longer.
        if (Clock::now() >= end_) return Finish();
        text_ = Request();
        // Taken after the request is built, so the latency leaves out the client's own JSON and
        // random number work.
        sentAt_ = Clock::now();
        ws_.text(true);
        ws_.async_write(asio::buffer(text_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Fail("write: " + ec.message());
            self->Read();
        });
    }

    void Read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Fail("read: " + ec.message());
            std::string answer = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.clear();
            // Not an answer, so it is skipped without touching sentAt_: the request's latency
            // keeps running until its real answer comes.
            if (answer.find(R"("command":"SvAppSecureHandshake")") != std::string::npos) return self->Read();
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - self->sentAt_).count();
            // The echo must equal the sent text byte for byte. A service answer must name the id
            // of this request and carry no error member, so an answer to some other request counts
            // as an error.
            bool ok = self->echo_ ? answer == self->text_
                                  : answer.find(R"("args":{"id":")" + self->id_ + "\"") != std::string::npos &&
                                        answer.find(R"(,"error":)") == std::string::npos;
            if (self->sentAt_ >= self->start_) {
                self->tally.latencies.push_back(ms);
                if (!ok) {
                    ++self->tally.errors;
                    if (self->tally.firstError.empty()) self->tally.firstError = answer.substr(0, 300);
                }
            }
            self->Next();
        });
    }

    // The connection is lost, so the client stops for the rest of the run and does not connect
    // again. Only the first error text is kept.
    void Fail(const std::string& why) {
        ++tally.errors;
        if (tally.firstError.empty()) tally.firstError = why;
        Finish();
    }

    void Finish() {
        // The exchange lets only the first caller start the close. `finished` turns true before
        // the close is complete; its handler keeps the client alive until then.
        if (finished.exchange(true)) return;
        ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
    }

    tcp::resolver resolver_;
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
    Net::ServiceEndpoint endpoint_;
    const Mix& mix_;
    int index_;
    bool echo_;
    std::function<void(bool)> connected_;
    Clock::time_point start_, end_, sentAt_;
    std::string text_, id_;
    beast::flat_buffer buffer_;
    std::size_t sent_ = 0;
};

struct Figures {
    std::string name;
    int clients = 0;
    double seconds = 0;
    std::size_t requests = 0;
    double p50 = 0, p99 = 0;
    std::size_t errors = 0;
    std::size_t failedConnections = 0;
    std::string firstError;
};

// Runs one load in two phases: first all clients connect and identify, then those that succeeded
// start together. Their tallies are merged after the threads have ended. `echo` selects how
// answers are judged, not what is sent during the measured time.
Figures RunLoad(const std::string& name, const Net::ServiceEndpoint& endpoint, const std::filesystem::path& ca,
                const Mix& mix, int clients, int seconds, bool echo) {
    asio::io_context io;
    ssl::context tls(ssl::context::tls_client);
    // Without a CA file the system's certificates decide. The two local servers use a certificate
    // made for the run, so their clients get that file as the CA.
    if (ca.empty()) tls.set_default_verify_paths();
    else tls.load_verify_file(ca.string());
    tls.set_verify_mode(ssl::verify_peer);
    // Keeps run() from returning while nothing is pending: before the first Connect, and between
    // the phases, when the connected clients are idle.
    auto guard = asio::make_work_guard(io);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] { io.run(); });

    std::vector<std::shared_ptr<LoadClient>> all;
    std::mutex mutex;
    std::condition_variable changed;
    int pending = clients;
    for (int i = 0; i < clients; ++i) {
        auto client = std::make_shared<LoadClient>(io, tls, endpoint, mix, i, echo);
        all.push_back(client);
        client->Connect([&](bool) {
            std::lock_guard lock(mutex);
            --pending;
            changed.notify_all();
        });
    }
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return pending == 0; });
    }
    // Taken only when every client has reported, so handshakes and logins stay out of the figures.
    auto start = Clock::now();
    auto end = start + std::chrono::seconds(seconds);
    for (auto& client : all) {
        if (!client->finished) client->Go(start, end);
    }
    std::this_thread::sleep_until(end);
    // Up to 10 seconds for requests still under way at the end. The wait stops sooner once every
    // client has finished.
    auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until &&
           !std::all_of(all.begin(), all.end(), [](auto& client) { return client->finished.load(); })) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    guard.reset();
    // Clients count as finished when their close begins, so this gives the closing handshakes a
    // moment before stop() cuts off what is left.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    io.stop();
    // The tallies below may be read without a lock only after this.
    for (auto& thread : threads) thread.join();

    Figures figures;
    figures.name = name;
    figures.clients = clients;
    figures.seconds = seconds;
    std::vector<double> latencies;
    for (auto& client : all) {
        latencies.insert(latencies.end(), client->tally.latencies.begin(), client->tally.latencies.end());
        figures.errors += client->tally.errors;
        figures.failedConnections += client->tally.failedConnections;
        if (figures.firstError.empty()) figures.firstError = client->tally.firstError;
    }
    // Counts the answers received, wrong ones included; requests that ended in a read or write
    // error are not in it.
    figures.requests = latencies.size();
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        // Positions in the sorted list, without interpolation: of 200 latencies the median is
        // index 100 and the 99th percentile index 198, the second largest. With no latencies both
        // stay 0.
        figures.p50 = latencies[latencies.size() / 2];
        figures.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    return figures;
}

void Print(const Figures& f) {
    // The widths match those of the heading that main prints. The rate divides by the set time, so
    // 12000 requests in 60 seconds show as 200.
    std::printf("%-28s %7d %8.0f %10zu %10.0f %9.2f %9.2f %7zu %7zu\n", f.name.c_str(), f.clients, f.seconds,
                f.requests, f.requests / f.seconds, f.p50, f.p99, f.errors, f.failedConnections);
    if (!f.firstError.empty()) std::printf("  first error: %s\n", f.firstError.c_str());
}

std::string Md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    return Hex(digest, length);
}

}  // namespace

int main(int argc, char** argv) {
    int clients = 200;
    int seconds = 60;
    std::string url;
    std::filesystem::path ca;
    int users = 0;
    std::filesystem::path midi = std::filesystem::path(LUMAVELL_SOURCE_DIR) / "resources/midi/test-piece.mid";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the value after the current option and moves `i` past it, so the loop does not
        // read the value as an option. A missing value ends the program with status 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--clients") clients = std::stoi(next());
        else if (arg == "--seconds") seconds = std::stoi(next());
        else if (arg == "--url") url = next();
        else if (arg == "--ca") ca = next();
        else if (arg == "--midi") midi = next();
        else if (arg == "--users") users = std::stoi(next());
        else {
            std::cerr << "usage: " << argv[0]
                      << " [--clients N] [--seconds S] [--midi FILE] [--url wss://host:port/websocket --ca FILE] "
                         "[--users N]\n";
            return 2;
        }
    }
    Systemf::Log::SetEcho(false);

    Mix mix;
    mix.users = users;
    std::ifstream in(midi, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    mix.hash = Md5Hex(bytes.str());
    Server::ChartFigures chart = Server::ComputeChartFigures(bytes.str());
    mix.trial.hash = mix.hash;
    // A play that misses every block of the last shape: with 120 blocks the count is 120. The
    // piece must therefore yield at least one shape.
    mix.trial.missCount = chart.shapes.back().blockCount;
    mix.trial.duration = 60000;

    // The process id keeps runs at the same time from sharing a folder. It is removed at the end
    // of main.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("lumavell-load-" + std::to_string(::getpid()));
    Server::Front::CertificateFiles files = Server::Front::EnsureDevCertificate(folder);

    std::printf("%-28s %7s %8s %10s %10s %9s %9s %7s %7s\n", "server", "clients", "seconds", "requests", "req/s",
                "p50 ms", "p99 ms", "errors", "unconn");
    {
        // The enclosing block ends the echo server and its threads before the service is measured,
        // so the two do not compete for the processor.
        EchoServer echo(files, 2);
        Print(RunLoad("bare Beast echo (ceiling)",
                      Net::ParseServiceUrl("wss://localhost:" + std::to_string(echo.Port()) + "/", "echo"),
                      files.certificate, mix, clients, seconds, true));
    }
    if (url.empty()) {
        StubHandler handler;
        NoSite site;
        Server::Front::FrontOptions options;
        options.address = "127.0.0.1";
        // The system picks the port, so the address for the clients can be built only after
        // Start(), from front.Port().
        options.port = 0;
        options.certificate = files.certificate;
        options.key = files.key;
        Server::Front::ServiceFront front(options, handler, site);
        front.Start();
        Print(RunLoad("front over a stub handler",
                      Net::ParseServiceUrl("wss://localhost:" + std::to_string(front.Port()) + "/websocket", "front"),
                      files.certificate, mix, clients, seconds, false));
    } else {
        Print(RunLoad("lumavell-server", Net::ParseServiceUrl(url, "--url"), ca, mix, clients, seconds, false));
    }
    std::filesystem::remove_all(folder);
    return 0;
}
