#pragma once
// The commands and the site behind `serve`, over the database that --db
// names (a SQLite file path or a postgresql:// address).

#include <memory>
#include <string>

#include "server/CommandHandler.h"
#include "server/SiteBackend.h"

namespace Lumavell::Server::Tool {

struct Service {
    std::shared_ptr<CommandHandler> handler;
    std::shared_ptr<SiteBackend> site;
};

// `publicUrl`: the https address clients reach this server under, for the
// download addresses the commands hand out. Throws std::runtime_error when
// the database cannot be opened.
Service OpenService(const std::string& db, const std::string& publicUrl);

}  // namespace Lumavell::Server::Tool
