#pragma once
// A small TLS client for the service's tests: a WebSocket on /websocket and
// single HTTPS requests, both verifying the server against a given CA file
// and the name "localhost". Beast stays inside WssTestClient.cpp.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Lumavell::Server::Front::Testing {

class WssTestClient {
public:
    // Connects and upgrades; throws std::runtime_error when that fails.
    WssTestClient(std::uint16_t port, const std::filesystem::path& caFile);
    ~WssTestClient();

    void Send(std::string_view text);
    void SendBinary(std::string_view bytes);
    // The next text frame, or nullopt when none came in time or the
    // connection has closed (then Closed() says how).
    std::optional<std::string> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The next frame whose command is not "SvAppSecureHandshake" (skipping
    // the key agreement's request the server sends first).
    std::optional<std::string> ReceiveAnswer(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    struct CloseInfo {
        int code = 0;
        std::string reason;
    };
    std::optional<CloseInfo> Closed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct HttpsResponse {
    int status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
};

// One request on a fresh connection; `target` is sent as given.
HttpsResponse HttpsRequest(std::uint16_t port, const std::filesystem::path& caFile, std::string_view method,
                           std::string_view target, std::string_view body = {}, std::string_view contentType = {});

}  // namespace Lumavell::Server::Front::Testing
