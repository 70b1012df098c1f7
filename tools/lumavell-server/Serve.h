#pragma once

#include <string>
#include <vector>

namespace Lumavell::Server::Tool {

// lumavell-server serve [--port N] [--dev | --cert F --key F] --db PATH_OR_URL
//   [--bind ADDRESS] [--public-url URL] [--covers FOLDER] [--bundle FILE.zip --bundle-admins NAMES]
//   [--no-secure-handshake] [--workers N]
// Runs until SIGINT or SIGTERM; returns the exit code.
int Serve(const std::vector<std::string>& args);

extern const char* const SERVE_USAGE;

}  // namespace Lumavell::Server::Tool
