/*
 * Checks the options, binds the front, opens the service on the database and waits for a stop
 * signal. The order matters: signals are blocked before the front exists, and the front binds
 * before the service opens because the default public address contains the bound port. ServiceSlot
 * stands in for the service between those two steps. After Start, calls go from the front through
 * the slot to the handler or the site.
 */
#include "Serve.h"

#include <pthread.h>
#include <signal.h>

#include <filesystem>
#include <iostream>

#include "CommandLine.h"
#include "OpenService.h"
#include "server/front/DevCertificate.h"
#include "server/front/ServiceFront.h"

namespace Lumavell::Server::Tool {

const char* const SERVE_USAGE =
    "serve [--port N] [--dev | --cert FILE --key FILE] --db PATH_OR_URL [--bind ADDRESS]\n"
    "        [--public-url URL] [--covers FOLDER] [--bundle FILE.zip --bundle-admins NAME,...]\n"
    "        [--no-secure-handshake] [--workers N]";

namespace {

bool IsDatabaseUrl(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

// The development pair lives beside a SQLite file, or in the working folder
// when the database is a server.
std::filesystem::path DevFolder(const std::string& db) {
    if (IsDatabaseUrl(db)) return std::filesystem::current_path();
    // Made absolute first, because a bare file name such as "game.db" has an empty parent path.
    std::filesystem::path parent = std::filesystem::absolute(db).parent_path();
    return parent;
}

// Hands calls to the service opened after the front has bound; no call can
// come before Start.
struct ServiceSlot : CommandHandler, SiteBackend {
    CommandOutcome Handle(Caller& caller, std::string_view command, const Jsonf::Value& args) override {
        // The handler and site pointers are null until Serve fills the slot, so a call before that
        // would dereference null.
        return service.handler->Handle(caller, command, args);
    }
    std::optional<std::string> MidiFile(std::string_view hash) override { return service.site->MidiFile(hash); }
    std::optional<std::string> Cover(std::string_view name) override { return service.site->Cover(name); }
    SignUpOutcome SignUp(std::string_view name, std::string_view password, std::string_view address) override {
        return service.site->SignUp(name, password, address);
    }
    Service service;
};

}  // namespace

int Serve(const std::vector<std::string>& args) {
    Arguments parsed = ParseArguments(args,
                                      {"--port", "--cert", "--key", "--db", "--bind", "--public-url", "--workers",
                                       "--covers", "--bundle", "--bundle-admins"},
                                      {"--dev", "--no-secure-handshake"});
    if (!parsed.words.empty()) throw UsageError("serve takes no word " + parsed.words.front());
    std::string db = parsed.Required("--db");
    Front::FrontOptions options;
    // The range check keeps the cast from losing bits. Port 0 lets the system pick a free port,
    // which front.Port() then reports.
    options.port = static_cast<std::uint16_t>(parsed.Number("--port", 8443, 0, 65535));
    options.address = parsed.Value("--bind").value_or("0.0.0.0");
    options.secureHandshake = !parsed.Has("--no-secure-handshake");
    options.workerThreads = static_cast<std::size_t>(parsed.Number("--workers", 8, 1, 256));
    bool dev = parsed.Has("--dev");
    // Refused even if only one of the two is given, so a named file is never silently passed over
    // in favour of the development pair.
    if (dev && (parsed.Value("--cert") || parsed.Value("--key")))
        throw UsageError("Give either --dev or --cert and --key, not both");
    if (dev) {
        Front::CertificateFiles files = Front::EnsureDevCertificate(DevFolder(db));
        options.certificate = files.certificate;
        options.key = files.key;
        std::cout << "Development certificate: " << files.certificate.string() << std::endl;
    } else {
        if (!parsed.Value("--cert") || !parsed.Value("--key"))
            throw UsageError("Give --cert FILE and --key FILE, or --dev for a self-signed pair");
        options.certificate = parsed.Required("--cert");
        options.key = parsed.Required("--key");
    }

    // Signals are taken by this thread alone (sigwait below): block them
    // before any other thread starts, so every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The download addresses name the bound port, known only once the
    // front has bound (--port 0): the service is opened between the two.
    ServiceSlot slot;
    // The slot is passed twice, once as command handler and once as site. It is declared before
    // the front so that it is destroyed after it, also when a check below throws.
    Front::ServiceFront front(options, slot, slot);
    // The localhost default only leads back here for clients on the same machine; others need
    // --public-url.
    std::string publicUrl = parsed.Value("--public-url").value_or("https://localhost:" + std::to_string(front.Port()));
    while (!publicUrl.empty() && publicUrl.back() == '/') publicUrl.pop_back();
    if (publicUrl.rfind("https://", 0) != 0 || publicUrl.size() == 8 ||
        publicUrl.find_first_of(" \t\r\n\"<>") != std::string::npos) {
        throw UsageError("--public-url must be an https:// address, not \"" + publicUrl + "\"");
    }
    ServiceOptions service;
    service.db = db;
    service.publicUrl = publicUrl;
    service.coversFolder = parsed.Value("--covers").value_or("");
    service.bundlePath = parsed.Value("--bundle").value_or("");
    if (auto admins = parsed.Value("--bundle-admins")) {
        // Splits at commas and skips empty names; spaces are kept. For "ann,,bob" start goes 0, 4,
        // 5 and 9: "ann" is added, the empty piece at 4 is skipped, "bob" runs to the end at 8,
        // and 9 ends the loop.
        for (std::size_t start = 0; start <= admins->size();) {
            std::size_t comma = std::min(admins->find(',', start), admins->size());
            if (comma > start) service.bundleAdmins.push_back(admins->substr(start, comma - start));
            start = comma + 1;
        }
    }
    // Must come before Start, since the slot has nothing to forward to until now.
    slot.service = OpenService(service);
    front.Start();
    std::string shown = options.address == "0.0.0.0" ? "localhost" : options.address;
    std::cout << "Listening on " << options.address << " port " << front.Port() << ": https://" << shown << ':'
              << front.Port() << "/register and wss://" << shown << ':' << front.Port() << "/websocket" << std::endl;

    int signal = 0;
    // A signal that arrived during startup has stayed pending because of the mask, and is taken
    // here at once.
    sigwait(&stopSignals, &signal);
    std::cout << "Stopping (" << (signal == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
    front.Stop();
    std::cout << "Stopped" << std::endl;
    return 0;
}

}  // namespace Lumavell::Server::Tool
