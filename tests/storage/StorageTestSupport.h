#pragma once
// A fresh folder per test, removed afterwards, a small document, and file
// helpers.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "storage/JsonMembers.h"
#include "support/LogCapture.h"

namespace Lumavell::Storage::Testing {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

using Lumavell::Testing::LogCapture;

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
