#pragma once
// `lumavell-server translations import FILE.json --db PATH_OR_URL`: loads a
// translation table (a JSON array of {src, lang, ns, text}) into the store;
// a text of the same (src, lang, ns) is replaced.

#include <string>
#include <vector>

namespace Lumavell::Server::Tool {

inline constexpr const char* TRANSLATIONS_USAGE = "translations import FILE.json --db PATH_OR_URL";

int Translations(const std::vector<std::string>& args);

}  // namespace Lumavell::Server::Tool
