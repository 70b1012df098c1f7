/*
 * Holds preferences as strings in a sorted map and mirrors them to a text file. The constructor
 * loads the file once; after that reads come from memory, and each change rewrites the whole file
 * through Save. Numbers are converted to and from text at the edges, so the integer and float
 * setters share SetString.
 */
#include "engine/PreferenceStore.h"

#include <charconv>
#include <stdexcept>
#include <system_error>

#include "toolkit/AtomicFile.h"
#include "toolkit/FileRead.h"
#include "toolkit/Log.h"

namespace Lumavell::Engine {

namespace {

constexpr std::string_view HEADER = "lumavell-preferences 1";

// One entry per line: key, a tab, value; backslash escapes keep tabs,
// newlines and backslashes inside keys and values.
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            // The backslash itself must be escaped, or a stored backslash followed by t would come
            // back as a tab.
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Unescape(std::string_view text, const std::filesystem::path& file, int line) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the character after the backslash; a text that ends there was cut short or
        // was not written by Escape.
        if (++i == text.size())
            throw std::runtime_error(file.string() + " line " + std::to_string(line) + ": dangling escape");
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: throw std::runtime_error(file.string() + " line " + std::to_string(line) + ": unknown escape");
        }
    }
    return out;
}

}  // namespace

PreferenceStore::PreferenceStore(std::filesystem::path file) : file_(std::move(file)) {
    std::error_code ec;
    // With the error code, a failed check counts as no file and the store starts empty instead of
    // throwing.
    if (!std::filesystem::exists(file_, ec)) return;
    try {
        Load();
    } catch (const std::exception& e) {
        // Load may have stored some entries before it met the bad line; they are dropped so the
        // store does not start half filled.
        values_.clear();
        std::filesystem::path aside = Systemf::MoveAside(file_);
        Systemf::Log::Warning(std::string("Cannot read preferences, moved to ") + aside.string() + ": " + e.what());
    }
}

void PreferenceStore::Load() {
    std::string text = Systemf::ReadFileText(file_);
    std::string_view rest = text;
    int lineNumber = 0;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != HEADER) throw std::runtime_error(file_.string() + ": not a preference file");
            continue;
        }
        if (line.empty()) continue;
        // Escape leaves no raw tab in a key, so the first tab is always the separator. Even an
        // entry with empty key and value is a lone tab, not a blank line.
        std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            throw std::runtime_error(file_.string() + " line " + std::to_string(lineNumber) + ": no value");
        // Should a key occur twice, the later line wins.
        values_[Unescape(line.substr(0, tab), file_, lineNumber)] = Unescape(line.substr(tab + 1), file_, lineNumber);
    }
}

void PreferenceStore::Save() const {
    std::string text(HEADER);
    text += '\n';
    for (const auto& [key, value] : values_) text += Escape(key) + '\t' + Escape(value) + '\n';
    Systemf::WriteFileAtomically(file_, text);
}

bool PreferenceStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

std::string PreferenceStore::GetString(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string(fallback) : it->second;
}

int PreferenceStore::GetInt(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    int value = 0;
    auto r = std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
    // The whole value must be a number in range: "12" reads as 12, while "12abc", "1.5" and an
    // overflowing number give the fallback.
    return r.ec == std::errc() && r.ptr == it->second.data() + it->second.size() ? value : fallback;
}

float PreferenceStore::GetFloat(std::string_view key, float fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    float value = 0;
    auto r = std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
    return r.ec == std::errc() && r.ptr == it->second.data() + it->second.size() ? value : fallback;
}

void PreferenceStore::SetString(std::string_view key, std::string_view value) {
    auto it = values_.find(key);
    // Setting the value already stored costs no file write.
    if (it != values_.end() && it->second == value) return;
    // Lookups take a string_view directly, but storing needs an owned key.
    values_[std::string(key)] = std::string(value);
    Save();
}

void PreferenceStore::SetInt(std::string_view key, int value) { SetString(key, std::to_string(value)); }

void PreferenceStore::SetFloat(std::string_view key, float value) {
    char buf[32];
    // Writes the shortest text that reads back as the same float, so 0.1f is stored as "0.1" and
    // GetFloat returns it unchanged.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    SetString(key, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void PreferenceStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    // Deleting a missing key leaves the file untouched.
    if (it == values_.end()) return;
    values_.erase(it);
    Save();
}

}  // namespace Lumavell::Engine
