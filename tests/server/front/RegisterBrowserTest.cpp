// The registration page in a real browser: headless Chromium loads the form,
// then posts the same fields from a page of its own (a data: address whose
// script submits at once), and the account it made logs in over the
// WebSocket. The browser trusts exactly the service's development
// certificate (by its key's hash), not any certificate. Once over the front
// with stub commands (markup in the name, shown escaped), once on the real
// `lumavell-server serve --dev` with its store.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "ServerProcess.h"
#include "StubService.h"
#include "WssTestClient.h"
#include "net/RpcWire.h"
#include "server/front/DevCertificate.h"
#include "server/front/ServiceFront.h"
#include "storage/JsonText.h"
#include "support/TempFolder.h"
#include "toolkit/Log.h"

namespace Lumavell::Server::Front {
namespace {

const char* const CHROMIUM = "/usr/bin/chromium";

// Base64 of the SHA-256 of the certificate's public key, as Chromium's
// --ignore-certificate-errors-spki-list takes it.
std::string SpkiHash(const std::filesystem::path& certificate) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(certificate.c_str(), "r"), std::fclose);
    if (!file) throw std::runtime_error("cannot read " + certificate.string());
    std::unique_ptr<X509, void (*)(X509*)> x509(PEM_read_X509(file.get(), nullptr, nullptr, nullptr), X509_free);
    if (!x509) throw std::runtime_error("no certificate in " + certificate.string());
    unsigned char* der = nullptr;
    int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x509.get()), &der);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_Digest(der, static_cast<std::size_t>(length), digest, &digestLength, EVP_sha256(), nullptr);
    OPENSSL_free(der);
    std::string out;
    Jsonf::WriteBase64(out, digest, digestLength);
    return out;
}

std::string RunCommand(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
    return output;
}

// Headless Chromium trusting only `certificate`; DumpDom prints the page an
// address ends on.
class Browser {
public:
    Browser(const std::filesystem::path& profile, const std::filesystem::path& certificate)
        : command_(std::string(CHROMIUM) + " --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir=" +
                   profile.string() + " --ignore-certificate-errors-spki-list=" + SpkiHash(certificate) +
                   " --virtual-time-budget=5000 --dump-dom ") {}
    // --no-sandbox: test machines run as root, where Chromium's sandbox
    // refuses to start.
    std::string DumpDom(const std::string& address) const {
        return RunCommand(command_ + "\"" + address + "\" 2>/dev/null");
    }
    // Posts the registration form's two fields to `origin` from a page of
    // the browser's own; the page the service answers with.
    std::string Register(const std::string& origin, const std::string& name, const std::string& password) const {
        return DumpDom("data:text/html,<form method=post action=" + origin + "/register><input name=name value='" +
                       name + "'><input name=password value='" + password +
                       "'></form><script>document.forms[0].submit()</script>");
    }

private:
    std::string command_;
};

// The answer to a login over the WebSocket: error or the user's JSON.
std::string Login(std::uint16_t port, const std::filesystem::path& certificate, const std::string& name,
                  const std::string& password) {
    Jsonf::JsonContext json;
    Testing::WssTestClient client(port, certificate);
    Jsonf::Object args;
    args.Set("name", Jsonf::Value(name));
    args.Set("password", Jsonf::Value(password));
    client.Send(R"({"id":"login000.000","command":"ClAppUserLogin","args":)" + json.Stringify(Jsonf::Value(args)) +
                "}");
    auto answer = client.ReceiveAnswer();
    if (!answer) return "no answer";
    Net::RpcWire::RpcResponse response = Net::RpcWire::ReadRpcResponse(
        Net::RpcWire::ParseServerMessage(json, *answer).args);
    return response.error ? "error: " + *response.error : json.Stringify(response.data);
}

TEST(RegisterBrowserTest, ChromiumRegistersAndTheNewUserLogsIn) {
    if (!std::filesystem::exists(CHROMIUM)) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh)";
    Systemf::Log::SetEcho(false);
    Lumavell::Testing::TempFolder folder;
    CertificateFiles files = EnsureDevCertificate(folder.path());
    Testing::StubHandler handler;
    Testing::StubSite site;
    site.handler = &handler;
    FrontOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.certificate = files.certificate;
    options.key = files.key;
    ServiceFront front(options, handler, site);
    front.Start();
    const std::string origin = "https://localhost:" + std::to_string(front.Port());
    Browser browser(folder.path() / "profile", files.certificate);

    std::string form = browser.DumpDom(origin + "/register");
    ASSERT_NE(form.find("<form method=\"post\" action=\"/register\">"), std::string::npos) << form;
    ASSERT_NE(form.find("name=\"name\""), std::string::npos);
    ASSERT_NE(form.find("name=\"password\""), std::string::npos);

    // The name has markup and an ampersand; the page shows it as text.
    std::string welcome = browser.Register(origin, "%3Cb%3Eann%26co", "s3cret pass");
    EXPECT_NE(welcome.find("Welcome, &lt;b&gt;ann&amp;co!"), std::string::npos) << welcome;
    EXPECT_EQ(welcome.find("<b>ann"), std::string::npos) << welcome;
    EXPECT_EQ(Login(front.Port(), files.certificate, "<b>ann&co", "s3cret pass"), R"({"name":"<b>ann&co"})");
    Systemf::Log::SetEcho(true);
}

TEST(RegisterBrowserTest, RealServerRegistersInChromiumAndTheUserLogsIn) {
    if (!std::filesystem::exists(CHROMIUM)) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh)";
    Lumavell::Testing::TempFolder folder;
    const std::filesystem::path db = folder.path() / "service.db";
    Testing::ServerProcess server(
        {LUMAVELL_SERVER_PROGRAM, "serve", "--dev", "--port", "0", "--bind", "127.0.0.1", "--db", db.string()});
    const std::uint16_t port = server.WaitForPort();
    const std::filesystem::path certificate = folder.path() / "lumavell-dev-cert.pem";
    const std::string origin = "https://localhost:" + std::to_string(port);
    Browser browser(folder.path() / "profile", certificate);

    EXPECT_NE(browser.DumpDom(origin + "/register").find("action=\"/register\""), std::string::npos);
    // The service's own name rules refuse markup, and the refusal shows the
    // name as text.
    std::string refused = browser.Register(origin, "%3Cimg src=x%3E", "s3cret pass");
    EXPECT_NE(refused.find("class=\"error\""), std::string::npos) << refused;
    EXPECT_EQ(refused.find("<img"), std::string::npos) << refused;

    std::string welcome = browser.Register(origin, "ann_lee", "s3cret pass");
    EXPECT_NE(welcome.find("class=\"ok\""), std::string::npos) << welcome;
    EXPECT_NE(welcome.find("<b id=\"name\">ann_lee</b>"), std::string::npos) << welcome;
    std::string user = Login(port, certificate, "ann_lee", "s3cret pass");
    EXPECT_NE(user.find(R"("name":"ann_lee")"), std::string::npos) << user;
    EXPECT_EQ(Login(port, certificate, "ann_lee", "wrong pass").rfind("error: ", 0), 0u);
    EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Output();
}

}  // namespace
}  // namespace Lumavell::Server::Front
