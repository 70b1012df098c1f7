/*
 * Maps an archive entry name to a path below a fixed folder in three steps: the text is cleaned,
 * its dot components are resolved, and the joined path is compared with the folder. The
 * constructor settles the folder once and the later calls only read it. Directory entries take the
 * same route as files and differ only in refusing an empty result. The work is lexical, so neither
 * the folder nor the entry has to exist.
 */
#include "storage/ArchiveNameTransform.h"

#include <vector>

namespace Lumavell::Storage {
namespace fs = std::filesystem;

namespace {

constexpr char SEPARATOR = '/';

bool IsAnySeparator(char c) { return c == '/' || c == '\\'; }

// Names are measured as the UTF-16 units they would take, the unit of the
// 260-character limit; bytes that are no valid UTF-8 count one each.
std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        // A continuation byte (10xxxxxx) adds nothing; a lead byte from F0 to F4 adds two, as its
        // character needs a surrogate pair. Characters of 1, 2 and 4 bytes give 1 + 1 + 2 = 4
        // units for 7 bytes.
        if ((c & 0xC0) != 0x80) units += (c >= 0xF0 && c <= 0xF4) ? 2 : 1;
    }
    return units;
}

// Caps the text at 300 bytes and masks control characters, so an error message stays short and on
// one line.
std::string NameForMessage(std::string_view name) {
    std::string shown;
    for (char c : name.substr(0, 300)) shown += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    return shown;
}

}  // namespace

const std::string& ArchiveNameTransform::InvalidEntryChars() {
    static const std::string chars = [] {
        // Built by appending because the set includes the zero character, at which a plain literal
        // would end.
        std::string s = "\"<>|";
        for (int c = 0; c < 32; ++c) s += static_cast<char>(c);
        s += "*?:";
        return s;
    }();
    return chars;
}

ArchiveNameTransform::ArchiveNameTransform(const fs::path& baseDirectory, bool allowParentTraversal)
    : allowParentTraversal_(allowParentTraversal) {
    if (baseDirectory.empty()) throw std::invalid_argument("Directory name is invalid");
    baseDirectory_ = fs::absolute(baseDirectory).lexically_normal();
    // "/data/out/" keeps its final slash when normalised and would iterate with an empty last
    // component, which no component of an entry's path equals. It is therefore stored as
    // "/data/out".
    if (!baseDirectory_.has_filename() && baseDirectory_ != baseDirectory_.root_path()) {
        baseDirectory_ = baseDirectory_.parent_path();
    }
}

void ArchiveNameTransform::Replacement(char replacement) {
    if (InvalidEntryChars().find(replacement) != std::string::npos)
        throw std::invalid_argument("invalid path character");
    // A '/' put in for a bad character would split one component into two.
    if (replacement == SEPARATOR) throw std::invalid_argument("invalid replacement character");
    replacementChar_ = replacement;
}

std::string ArchiveNameTransform::MakeValidName(std::string_view input, char replacement) {
    std::string name(input);
    // A network root (two separators, machine, share) or a drive letter.
    if (name.size() >= 2 && IsAnySeparator(name[0]) && IsAnySeparator(name[1])) {
        // "//machine/share/dir/a" loses everything up to the second separator after the machine
        // name and leaves "dir/a"; "//machine/share" leaves nothing.
        std::size_t i = 2, elements = 0;
        while (i < name.size() && elements < 2) {
            if (IsAnySeparator(name[i])) ++elements;
            ++i;
        }
        name.erase(0, i);
    } else if (name.size() >= 2 && name[1] == ':') {
        name.erase(0, (name.size() >= 3 && IsAnySeparator(name[2])) ? 3 : 2);
    }
    std::size_t first = name.find_first_not_of(SEPARATOR);
    if (first == std::string::npos) {
        name.clear();
    } else {
        name = name.substr(first, name.find_last_not_of(SEPARATOR) - first + 1);
    }
    std::string collapsed;
    collapsed.reserve(name.size());
    for (char c : name) {
        if (c == SEPARATOR && !collapsed.empty() && collapsed.back() == SEPARATOR) continue;
        collapsed += InvalidEntryChars().find(c) != std::string::npos ? replacement : c;
    }
    if (Utf16Length(collapsed) > MaxPath) throw ArchiveNameError("Path too long: " + NameForMessage(input));
    return collapsed;
}

bool ArchiveNameTransform::IsValidName(const std::optional<std::string>& name) {
    if (!name || Utf16Length(*name) > MaxPath) return false;
    try {
        // A name is valid when cleaning leaves it unchanged. Dot components are not resolved here,
        // so ".." passes.
        return MakeValidName(*name, '_') == *name;
    } catch (const ArchiveNameError&) {
        return false;
    }
}

fs::path ArchiveNameTransform::TransformFile(const std::optional<std::string>& name) const {
    if (!name) return {};
    std::string valid = MakeValidName(*name, replacementChar_);
    if (trimIncomingPaths_) {
        std::size_t last = valid.rfind(SEPARATOR);
        if (last != std::string::npos) valid.erase(0, last + 1);
    }
    std::vector<std::string_view> parts;
    std::string_view rest = valid;
    while (!rest.empty()) {
        std::size_t end = rest.find(SEPARATOR);
        std::string_view part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // "a/b/../c" drops b and gives a/c, while "a/../../x" has nothing left to drop at its
            // second "..". A kept ".." is not dropped by the next one, so "../.." climbs two
            // levels when traversal is allowed.
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
                continue;
            }
            if (!allowParentTraversal_) throw ArchiveNameError("Parent traversal in paths is not allowed");
        }
        parts.push_back(part);
    }
    if (parts.empty()) return {};
    fs::path result = baseDirectory_;
    for (std::string_view part : parts) result /= fs::path(std::string(part));
    if (!allowParentTraversal_) {
        // Belt and braces: the resolved path must extend the target, component by component.
        fs::path normal = result.lexically_normal();
        auto base = baseDirectory_.begin();
        auto mine = normal.begin();
        for (; base != baseDirectory_.end(); ++base, ++mine) {
            if (mine == normal.end() || *mine != *base)
                throw ArchiveNameError("Parent traversal in paths is not allowed");
        }
        if (mine == normal.end()) return {};
    }
    return result;
}

fs::path ArchiveNameTransform::TransformDirectory(const std::optional<std::string>& name) const {
    fs::path path = TransformFile(name);
    if (path.empty()) throw ArchiveNameError("Cannot have an empty directory name");
    return path;
}

}  // namespace Lumavell::Storage
