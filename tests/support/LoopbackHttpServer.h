/*
 * Serves canned answers from a map of paths over real sockets and counts the requests for each
 * path. The constructor listens on a port and starts the accepting thread, which polls for clients
 * and gives each a thread that reads the request head, copies the route and sends it. One mutex
 * guards the routes, the counts and the list of connection threads, but is not held while sending.
 * The atomic stop flag ends the waiting loops, so the destructor can join every thread. Set a
 * route before asking for it, since an unknown path answers 404.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for download tests and benchmarks: each
// path answers as told (status, body, a redirect, slow chunks, a body cut
// short of its announced length). One thread accepts, one per connection
// answers; every connection closes after its answer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Lumavell::Testing {

class LoopbackHttpServer {
public:
    struct Route {
        int status = 200;
        std::string body;
        std::string location;  // sent as Location (redirects)
        // Slow answers: the body in pieces of chunkSize bytes, chunkDelay apart.
        std::size_t chunkSize = 0;
        std::chrono::milliseconds chunkDelay{0};
        // Announces the whole body but sends only this many bytes, then closes.
        std::size_t cutAfter = std::string::npos;
    };

    LoopbackHttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0) throw std::runtime_error("test server: no socket");
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so test programs can run side by side;
        // getsockname below tells which one it was.
        address.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 64) != 0)
            throw std::runtime_error("test server: cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, because the thread uses the listening socket and other members at once.
        acceptor_ = std::thread([this] { Accept(); });
    }

    ~LoopbackHttpServer() {
        // The order matters: raise the flag, join the acceptor so that no further connection
        // thread can be added, join those that exist, and close the listener once nothing polls
        // it.
        stopping_ = true;
        acceptor_.join();
        // The threads are moved out so that the joins run without the mutex. An answering thread
        // still needs it to look up its route, and joining while holding it would deadlock.
        std::vector<std::thread> answering;
        {
            std::lock_guard lock(mutex_);
            answering.swap(connections_);
        }
        for (std::thread& t : answering) t.join();
        ::close(listener_);
    }

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Replaces an earlier route for the path. An answer already under way keeps the copy it took.
    void Set(const std::string& path, Route route) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(route);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string Url(const std::string& path) const { return Base() + path; }
    int Port() const { return port_; }
    // How many requests asked for the path (query included).
    int Requests(const std::string& path) const {
        std::lock_guard lock(mutex_);
        auto it = requests_.find(path);
        return it == requests_.end() ? 0 : it->second;
    }
    int TotalRequests() const {
        std::lock_guard lock(mutex_);
        int total = 0;
        for (const auto& [path, count] : requests_) total += count;
        return total;
    }

private:
    void Accept() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            // The 20 ms timeout lets the loop notice the stop flag; a plain blocking accept could
            // hold up the destructor's join for good.
            if (::poll(&p, 1, 20) <= 0) continue;
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            std::lock_guard lock(mutex_);
            // Finished threads stay in the list too, until the destructor joins them.
            connections_.emplace_back([this, client] { Answer(client); });
        }
    }

    bool SendAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            // send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a client
            // that hung up into an error return instead of a SIGPIPE that would end the test
            // program.
            ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            data += sent;
            size -= static_cast<std::size_t>(sent);
        }
        return true;
    }

    // Sleeps, but wakes for the server's end (a stalled answer never holds it up).
    void Pause(std::chrono::milliseconds delay) {
        const auto end = std::chrono::steady_clock::now() + delay;
        while (!stopping_ && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void Answer(int fd) {
        std::string request;
        char buffer[4096];
        // A client that never completes its request head holds the thread for about five seconds
        // at most; the code then goes on with what has arrived.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (request.find("\r\n\r\n") == std::string::npos && !stopping_ &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        std::string path;
        // The path lies between the first two spaces: "GET /a?x=1 HTTP/1.1" gives "/a?x=1", so a
        // query is part of the key for routes and counts.
        if (std::size_t space = request.find(' '); space != std::string::npos) {
            std::size_t end = request.find(' ', space + 1);
            path = request.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
        }
        Route route;
        {
            // Counting and copying happen under one lock, and the copy lets a slow answer run on
            // without blocking Set or other connections.
            std::lock_guard lock(mutex_);
            ++requests_[path];
            auto it = routes_.find(path);
            if (it != routes_.end()) {
                route = it->second;
            } else {
                route.status = 404;
                route.body = "not here";
            }
        }
        // The announced length is that of the whole body even if cutAfter sends less, which is how
        // the client comes to see a broken download.
        std::string head = "HTTP/1.1 " + std::to_string(route.status) +
                           " Answer\r\nContent-Length: " + std::to_string(route.body.size()) +
                           "\r\nConnection: close\r\n";
        if (!route.location.empty()) head += "Location: " + route.location + "\r\n";
        head += "\r\n";
        // The default cutAfter is npos, the largest size_t, so the minimum is then the full body.
        std::size_t toSend = std::min(route.body.size(), route.cutAfter);
        if (SendAll(fd, head.data(), head.size())) {
            // With 10 bytes to send and a chunk of 4, the pieces are 4, 4 and 2 with a pause
            // before the second and third. An empty body skips the loop, so a chunk of zero cannot
            // spin.
            std::size_t chunk = route.chunkSize == 0 ? toSend : route.chunkSize;
            for (std::size_t at = 0; at < toSend && !stopping_; at += chunk) {
                if (at > 0) Pause(route.chunkDelay);
                if (!SendAll(fd, route.body.data() + at, std::min(chunk, toSend - at))) break;
            }
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::map<std::string, int> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace Lumavell::Testing
