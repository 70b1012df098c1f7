/*
 * Turns a URL into the file name its cached copy is stored under: a hash of the whole URL, plus
 * the extension of its path when that is short and plain. The other two functions check names and
 * URLs.
 */
#include "net/webcache/CacheKey.h"

#include <cctype>

#include "storage/MiscHelper.h"
#include "toolkit/AtomicFile.h"

namespace Lumavell::Net {

namespace {

constexpr std::size_t MAX_EXTENSION = 8;  // ".jpeg", ".webp", ".mid" and the like

// prefix must be lower case; only text is folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// "/a/Pic.JPG?v=2" gives ".jpg"; a path without a usable extension gives an empty string.
std::string Extension(std::string_view url) {
    std::string_view path = url.substr(0, url.find_first_of("?#"));
    std::size_t scheme = path.find("://");
    if (scheme != std::string_view::npos) {
        path.remove_prefix(scheme + 3);
        std::size_t slash = path.find('/');
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);  // no host's ".com"
    }
    std::size_t lastSlash = path.rfind('/');
    std::string_view segment = lastSlash == std::string_view::npos ? path : path.substr(lastSlash + 1);
    std::size_t dot = segment.rfind('.');
    // A dot at the start, as in ".png", begins a name, not an extension.
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string_view ext = segment.substr(dot);
    // The size includes the dot, so one to seven characters may follow it.
    if (ext.size() < 2 || ext.size() > MAX_EXTENSION) return {};
    std::string out = ".";
    for (char c : ext.substr(1)) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

std::string CacheKeyFromUrl(std::string_view url) { return MiscHelper::GetHexEncodedMd5Hash(url) + Extension(url); }

bool IsPlainFileName(std::string_view key) {
    if (key.empty() || key == "." || key == "..") return false;
    for (char c : key) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    // Keeps CacheIndex::Scan from counting a temporary file as a cached one.
    return !Systemf::IsTemporaryFileName(key);
}

bool IsWebAddress(std::string_view url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

}  // namespace Lumavell::Net
