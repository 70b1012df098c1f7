#pragma once
// HTTP(S) GET requests over libcurl's multi interface, moved along by Pump
// without ever waiting: the main thread calls it each frame and a frame never
// blocks on the network. Only http and https are spoken, redirects included
// (a redirect to another scheme fails the transfer); an answer other than 2xx,
// a body cut short or larger than the limit, or a transfer that stalls fails.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Lumavell::Net {

class HttpFetcher {
public:
    struct Options {
        std::chrono::milliseconds connectTimeout{15000};
        // A transfer slower than 1 byte/s for this long is given up.
        std::chrono::milliseconds stallTimeout{30000};
        std::uint64_t maxBytes = std::uint64_t{64} << 20;
        // A CA bundle to trust instead of the system's (a self-hosted service).
        std::string caFile;
    };

    struct Result {
        std::uint64_t id = 0;
        std::string error;  // empty on success
        long status = 0;    // HTTP status, 0 when none arrived
        std::vector<std::uint8_t> body;
    };

    HttpFetcher();
    explicit HttpFetcher(Options options);
    ~HttpFetcher();
    HttpFetcher(const HttpFetcher&) = delete;
    HttpFetcher& operator=(const HttpFetcher&) = delete;

    // Begins a GET; its result comes from a later Pump. Never throws for a
    // bad address: the transfer then ends failed at the next Pump.
    std::uint64_t Start(const std::string& url);
    // Ends a transfer without a result.
    void Cancel(std::uint64_t id);
    // Moves every transfer along and returns those that ended.
    std::vector<Result> Pump();
    // Received ÷ announced length, 0 while unknown, 1 once ended.
    float Progress(std::uint64_t id) const;
    std::size_t ActiveCount() const;

private:
    struct Transfer;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Lumavell::Net
