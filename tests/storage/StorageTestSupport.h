#pragma once
// A fresh folder per test, removed afterwards, and small file helpers.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// Writes a file the plain way, for fixtures.
void PutFile(const std::filesystem::path& path, std::string_view content);
std::string GetFile(const std::filesystem::path& path);
// The names in a folder, sorted.
std::vector<std::string> ListNames(const std::filesystem::path& folder);

}  // namespace Lumavell::Storage::Testing
