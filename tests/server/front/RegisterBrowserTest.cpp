// The registration page in a real browser: headless Chromium loads the form,
// then posts the same fields from a page of its own (a data: address whose
// script submits at once), and the account it made logs in over the
// WebSocket. The browser trusts exactly the service's development
// certificate (by its key's hash), not any certificate.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <memory>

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

    // --no-sandbox: test machines run as root, where Chromium's sandbox
    // refuses to start.
    const std::string browser = std::string(CHROMIUM) +
                                " --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir=" +
                                (folder.path() / "profile").string() +
                                " --ignore-certificate-errors-spki-list=" + SpkiHash(files.certificate) +
                                " --virtual-time-budget=5000 --dump-dom ";
    std::string form = RunCommand(browser + "'" + origin + "/register' 2>/dev/null");
    ASSERT_NE(form.find("<form method=\"post\" action=\"/register\">"), std::string::npos) << form;
    ASSERT_NE(form.find("name=\"name\""), std::string::npos);
    ASSERT_NE(form.find("name=\"password\""), std::string::npos);

    // The name has markup and an ampersand; the page shows it as text.
    const std::string submit = "data:text/html,<form method=post action=" + origin +
                               "/register><input name=name value='%3Cb%3Eann%26co'>"
                               "<input name=password value='s3cret pass'></form>"
                               "<script>document.forms[0].submit()</script>";
    std::string welcome = RunCommand(browser + "\"" + submit + "\" 2>/dev/null");
    EXPECT_NE(welcome.find("Welcome, &lt;b&gt;ann&amp;co!"), std::string::npos) << welcome;
    EXPECT_EQ(welcome.find("<b>ann"), std::string::npos) << welcome;

    Testing::WssTestClient client(front.Port(), files.certificate);
    client.Send(
        R"({"id":"login000.000","command":"ClAppUserLogin","args":{"name":"<b>ann&co","password":"s3cret pass"}})");
    auto answer = client.ReceiveAnswer();
    ASSERT_TRUE(answer);
    Jsonf::JsonContext json;
    Net::RpcWire::RpcResponse response = Net::RpcWire::ReadRpcResponse(
        Net::RpcWire::ParseServerMessage(json, *answer).args);
    EXPECT_FALSE(response.error) << *answer;
    EXPECT_EQ(json.Stringify(response.data), R"({"name":"<b>ann&co"})");
    Systemf::Log::SetEcho(true);
}

}  // namespace
}  // namespace Lumavell::Server::Front
