#pragma once
// The shared temporary folder and log capture, a small document of the songs
// collection, and file helpers.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "storage/JsonMembers.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace Lumavell::Storage::Testing {

using Lumavell::Testing::LogCapture;
using Lumavell::Testing::TempFolder;

// A small document of the songs collection.
struct SongDoc {
    std::string _id;
    std::string name;
    std::int32_t track = 0;
    JSONF_MEMBERS(SongDoc, _id, name, track)
};

// Writes a file the plain way, for fixtures.
void PutFile(const std::filesystem::path& path, std::string_view content);
std::string GetFile(const std::filesystem::path& path);
// The names in a folder, sorted.
std::vector<std::string> ListNames(const std::filesystem::path& folder);

}  // namespace Lumavell::Storage::Testing
