#pragma once
// A small wss server on 127.0.0.1 for the transport's tests: it accepts
// WebSocket sessions over TLS with a certificate made for the test, keeps
// every text frame it receives and answers each request the way the service
// does ("SvAppHandleRpcResponse" with the request's args as data; a ping gets
// its `time` back). Stop drops every connection without a goodbye, as a
// killed server would; a new server on the same port is the restart.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Lumavell::Net::Testing {

struct TestCertificate {
    std::filesystem::path certFile;  // PEM, also the CA file that trusts it
    std::filesystem::path keyFile;
};

// A self-signed P-256 certificate valid for the given DNS names, written into
// `folder` as cert.pem and key.pem (named by `stem` if given).
TestCertificate MakeSelfSignedCertificate(const std::filesystem::path& folder, const std::vector<std::string>& dnsNames,
                                          const std::string& stem = "server");

class LoopbackServer {
public:
    // port 0: any free port.
    LoopbackServer(const TestCertificate& certificate, std::uint16_t port = 0);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t Port() const;
    // Drops every connection and joins the server's thread.
    void Stop();
    // Closes every session with a WebSocket close frame (code 1001).
    void CloseSessions();
    // Off: requests are kept but not answered (a service that hangs).
    void SetAnswering(bool answering);

    std::vector<std::string> Received() const;
    int TlsHandshakesStarted() const;  // TCP connections accepted
    int Sessions() const;              // WebSocket sessions opened

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Lumavell::Net::Testing
