/*
 * Decodes posted form bodies and escapes text for HTML. ParseForm cuts the body into pairs and
 * passes each name and value through Decode, and one malformed escape rejects the whole form.
 */
#include "server/front/FormEncoding.h"

namespace Lumavell::Server::Front {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Needs the percent sign and two more characters: "%4" at the end leaves 2 and is
            // refused, while "%41" gives 4 * 16 + 1 = 65, the letter A.
            if (text.size() - i < 3) return std::nullopt;
            int high = HexDigit(text[i + 1]);
            int low = HexDigit(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<std::map<std::string, std::string, std::less<>>> ParseForm(std::string_view body) {
    std::map<std::string, std::string, std::less<>> form;
    while (!body.empty()) {
        std::size_t end = body.find('&');
        std::string_view pair = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        if (pair.empty()) continue;
        std::size_t equals = pair.find('=');
        // Decoding follows the splitting, so an escaped "&" (%26) or "=" (%3D) stays part of the
        // text. A pair without "=" gets an empty value.
        auto name = Decode(pair.substr(0, equals));
        auto value = Decode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        if (!name || !value) return std::nullopt;
        form.emplace(std::move(*name), std::move(*value));
    }
    return form;
}

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // One pass over the input, so the ampersands of inserted entities are not escaped again.
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c; break;
        }
    }
    return out;
}

}  // namespace Lumavell::Server::Front
