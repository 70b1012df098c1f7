/*
 * Answers one site request at a time by turning the path into a backend call and the result into a
 * SiteResponse. RouteSite cuts off the query, gives /register to Register for both reading and
 * sending the form, and lets GET alone through to the MIDI and cover branches. Those two cut a
 * name out of the path, check it with IsMidiHash or IsPlainFileName, and answer 404 both for a
 * refused name and for one the backend does not have. No state is kept between requests.
 */
#include "server/front/SiteRoutes.h"

#include <algorithm>
#include <cctype>

#include "server/front/FormEncoding.h"
#include "server/front/RegisterPage.h"

namespace Lumavell::Server::Front {

namespace {

SiteResponse Text(int status, std::string body) { return {status, "text/plain; charset=utf-8", std::move(body), {}}; }

SiteResponse NotFound() { return Text(404, "Not found\n"); }

// Wraps the registration page. It can repeat the name a visitor typed, so no-store keeps it out of
// caches, and nosniff holds the browser to the declared type.
SiteResponse Page(int status, std::string body) {
    SiteResponse response{status, "text/html; charset=utf-8", std::move(body), {}};
    response.headers.emplace_back("Content-Security-Policy", std::string(REGISTER_PAGE_POLICY));
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

bool EndsWith(std::string_view text, std::string_view end) {
    // The size test must come first: the sizes are unsigned, so a shorter text would wrap the
    // subtraction and make substr throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string ImageType(std::string_view name) {
    std::string lower(name);
    // Taking unsigned char matters, since tolower is undefined for negative char values. Lowering
    // a copy lets COVER.PNG match .png.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (EndsWith(lower, ".png")) return "image/png";
    if (EndsWith(lower, ".jpg") || EndsWith(lower, ".jpeg")) return "image/jpeg";
    if (EndsWith(lower, ".webp")) return "image/webp";
    if (EndsWith(lower, ".gif")) return "image/gif";
    return "application/octet-stream";
}

SiteResponse Register(SiteBackend& backend, const SiteRequest& request) {
    if (request.method == "GET") return Page(200, RegisterPage("", "", false));
    if (request.method != "POST") {
        SiteResponse response = Text(405, "Method not allowed\n");
        response.headers.emplace_back("Allow", "GET, POST");
        return response;
    }
    std::string_view type = request.contentType;
    // Drops parameters, so "application/x-www-form-urlencoded; charset=UTF-8" still matches.
    // Without a semicolon, find gives npos and the whole text stays.
    type = type.substr(0, type.find(';'));
    if (type != "application/x-www-form-urlencoded") {
        return Page(415, RegisterPage("", "The form must be sent as application/x-www-form-urlencoded", false));
    }
    auto form = ParseForm(request.body);
    if (!form) return Page(400, RegisterPage("", "The form is not readable", false));
    // A missing field reads as empty, so it meets the same refusal as a blank one.
    auto field = [&](std::string_view key) {
        auto found = form->find(key);
        return found == form->end() ? std::string() : found->second;
    };
    std::string name = field("name");
    std::string password = field("password");
    // The name goes back into the page so that it need not be typed again; the password is not
    // returned.
    if (name.empty() || password.empty()) return Page(400, RegisterPage(name, "Give a name and a password", false));
    SignUpOutcome outcome = backend.SignUp(name, password, request.address);
    return Page(outcome.ok ? 200 : 400, RegisterPage(name, outcome.message, outcome.ok));
}

}  // namespace

bool IsMidiHash(std::string_view text) {
    // Upper-case digits are refused, which leaves one spelling for each hash.
    return text.size() == 32 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool IsPlainFileName(std::string_view text) {
    if (text.empty() || text.size() > 128 || text.front() == '.') return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        // Neither '/' nor '%' is in the set, and the path is not decoded before this check, so
        // "a%2Fb" fails as it stands.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

SiteResponse RouteSite(SiteBackend& backend, const SiteRequest& request) {
    std::string_view path = request.target;
    path = path.substr(0, path.find('?'));
    // Comes before the GET check because this path also takes POST.
    if (path == "/register") return Register(backend, request);
    if (request.method != "GET") {
        SiteResponse response = Text(405, "Method not allowed\n");
        response.headers.emplace_back("Allow", "GET");
        return response;
    }
    constexpr std::string_view midiPrefix = "/midi/";
    constexpr std::string_view coverPrefix = "/covers/";
    if (path.starts_with(midiPrefix) && EndsWith(path, ".mid")) {
        // For a well-formed path of 42 characters this leaves 42 - 6 - 4 = 32. The shortest match,
        // "/midi/.mid", leaves an empty hash, which IsMidiHash refuses.
        std::string_view hash = path.substr(midiPrefix.size(), path.size() - midiPrefix.size() - 4);
        if (!IsMidiHash(hash)) return NotFound();
        auto bytes = backend.MidiFile(hash);
        if (!bytes) return NotFound();
        SiteResponse response{200, "audio/midi", std::move(*bytes), {}};
        // The hash holds nothing but hexadecimal digits by now, so it cannot break out of the
        // quoted file name.
        response.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + std::string(hash) + ".mid\"");
        return response;
    }
    if (path.starts_with(coverPrefix)) {
        std::string_view name = path.substr(coverPrefix.size());
        // The pattern allows dots inside a name, so "a..png" passes it and needs the second test.
        if (!IsPlainFileName(name) || name.find("..") != std::string_view::npos) return NotFound();
        auto bytes = backend.Cover(name);
        if (!bytes) return NotFound();
        return {200, ImageType(name), std::move(*bytes), {}};
    }
    return NotFound();
}

}  // namespace Lumavell::Server::Front
