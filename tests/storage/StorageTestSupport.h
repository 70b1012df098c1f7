#pragma once
// A fresh folder per test, removed afterwards, and small file helpers.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Log.h"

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

// Collects what is logged while it lives, with the stderr echo off.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Systemf::LogEntry>& entries() const { return entries_; }
    // The entries of a level joined by newlines.
    std::string Text(Systemf::LogLevel level) const;

private:
    std::vector<Systemf::LogEntry> entries_;
    int id_;
};

// Writes a file the plain way, for fixtures.
void PutFile(const std::filesystem::path& path, std::string_view content);
std::string GetFile(const std::filesystem::path& path);
// The names in a folder, sorted.
std::vector<std::string> ListNames(const std::filesystem::path& folder);

}  // namespace Lumavell::Storage::Testing
