/*
 * Checks a link's scheme, host start and characters before handing it to SDL; a refusal or an SDL
 * failure is logged and returns false.
 */
#include "engine/UrlOpener.h"

#include <SDL.h>

#include <cctype>
#include <string>

#include "toolkit/Log.h"

namespace Lumavell::Engine {

namespace {

// `prefix` must be lower-case, as only `text` is lowered. The cast keeps negative chars out of
// std::tolower, where they are undefined.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

bool IsOpenableUrl(std::string_view url) {
    std::size_t hostStart;
    if (StartsWithNoCase(url, "https://")) hostStart = 8;
    else if (StartsWithNoCase(url, "http://")) hostStart = 7;
    else return false;
    // Nothing after the scheme, or a slash at once, means there is no host.
    if (url.size() == hostStart || url[hostStart] == '/') return false;
    // Blanks and control characters have no place in an address and could be
    // read as separate arguments by a launcher.
    for (char c : url) {
        // Unsigned, so UTF-8 bytes from 0x80 up do not count as control characters.
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

bool OpenUrl(std::string_view url) {
    if (!IsOpenableUrl(url)) {
        Systemf::Log::Warning("Refused to open \"" + std::string(url) + "\": only http and https addresses open");
        return false;
    }
    // SDL needs a terminated string, which a view does not promise.
    std::string text(url);
    if (SDL_OpenURL(text.c_str()) != 0) {
        Systemf::Log::Warning("Cannot open " + text + ": " + SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace Lumavell::Engine
