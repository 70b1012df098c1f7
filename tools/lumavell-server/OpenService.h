#pragma once
// The commands and the site behind `serve`, over the database that --db
// names (a SQLite file path or a postgresql:// address).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/CommandHandler.h"
#include "server/SiteBackend.h"

namespace Lumavell::Server::Tool {

struct ServiceOptions {
    std::string db;
    // The https address clients reach this server under, for the download
    // addresses the commands hand out.
    std::string publicUrl;
    std::filesystem::path coversFolder;  // empty: no covers
    // "ClAppMidiBundleBuild" writes here, for these users only; empty: refused.
    std::filesystem::path bundlePath;
    std::vector<std::string> bundleAdmins;
};

struct Service {
    std::shared_ptr<void> store;  // kept alive for the two below
    std::shared_ptr<CommandHandler> handler;
    std::shared_ptr<SiteBackend> site;
};

// Throws std::runtime_error (the store's StoreError) when the database cannot
// be opened.
Service OpenService(const ServiceOptions& options);

}  // namespace Lumavell::Server::Tool
