/*
 * Puts test content on disk, reads it back through the program's own file reader and lists
 * folders, all in free functions without shared state.
 */
#pragma once
// Fixture files written and read back the plain way, and folder listings.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/FileRead.h"

namespace Lumavell::Testing {

inline void PutFile(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line endings exactly as given, and truncation drops the content of an
    // older fixture of the same name.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("Cannot write fixture " + path.string());
}

inline std::string GetFile(const std::filesystem::path& path) {
    // The largest size_t as the limit lets a fixture of whatever size through.
    return Systemf::ReadFileText(path, std::numeric_limits<std::size_t>::max());
}

// The names in a folder, sorted.
inline std::vector<std::string> ListNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so tests could not compare listings unsorted.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace Lumavell::Testing
