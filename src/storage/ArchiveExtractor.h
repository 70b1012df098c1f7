#pragma once
// Unpacks a ZIP archive into a folder, entry by entry, with an overwrite
// policy, optional name filters and notifications.
//
//   ArchiveExtractor extractor;
//   extractor.ExtractZip(bundleBytes, dataDirectory, ArchiveExtractor::Overwrite::Always, nullptr,
//                        std::nullopt, std::nullopt, true);
//
// Safety: every entry name goes through ArchiveNameTransform, so nothing is
// written outside the target folder; link entries (and other special files)
// fail the extraction, as does an entry that cannot be decompressed (an
// unknown method, encryption without password, a bad checksum or length).
// Each file is written through a temporary file and renamed into place, and
// the whole extraction is made durable before ExtractZip returns, so a
// caller that records "bundle installed" afterwards never records a torn one.
//
// Without notifications the first failure stops the extraction and throws
// ArchiveError: files written before it stay, later ones are not written.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/ArchiveNameTransform.h"

namespace Lumavell::Storage {

class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Optional notifications; each answers whether to go on (an unset one answers yes).
struct FastZipEvents {
    std::function<bool(const std::string& name)> ProcessFile;
    std::function<bool(const std::string& name)> CompletedFile;
    std::function<bool(const std::string& name)> ProcessDirectory;
    std::function<bool(const std::string& name, const std::exception& failure)> DirectoryFailure;
    std::function<bool(const std::string& name, const std::exception& failure)> FileFailure;
    // Called while a file is copied, at most once per progressInterval, and once at its end.
    std::function<bool(const std::string& name, std::uint64_t processed, std::uint64_t total)> Progress;
    std::chrono::milliseconds progressInterval{1000};
};

class ArchiveExtractor {
public:
    enum class Overwrite { Prompt = 0, Never = 1, Always = 2 };
    using ConfirmOverwriteDelegate = std::function<bool(const std::string& fileName)>;

    ArchiveExtractor() = default;
    explicit ArchiveExtractor(FastZipEvents events) : events_(std::move(events)) {}

    // The archive held in memory; `sourceName` names it in error messages.
    // restoreDateTime is accepted and ignored: files keep the time they were
    // written. allowParentTraversal is ignored too: traversal is never allowed.
    void ExtractZip(std::span<const std::byte> archive, const std::filesystem::path& targetDirectory,
                    Overwrite overwrite, ConfirmOverwriteDelegate confirmDelegate,
                    const std::optional<std::string>& fileFilter, const std::optional<std::string>& directoryFilter,
                    bool restoreDateTime, bool allowParentTraversal = false,
                    const std::string& sourceName = "archive in memory");
    void ExtractZip(std::span<const std::uint8_t> archive, const std::filesystem::path& targetDirectory,
                    Overwrite overwrite, ConfirmOverwriteDelegate confirmDelegate,
                    const std::optional<std::string>& fileFilter, const std::optional<std::string>& directoryFilter,
                    bool restoreDateTime, bool allowParentTraversal = false,
                    const std::string& sourceName = "archive in memory") {
        ExtractZip(std::as_bytes(archive), targetDirectory, overwrite, std::move(confirmDelegate), fileFilter,
                   directoryFilter, restoreDateTime, allowParentTraversal, sourceName);
    }
    void ExtractZip(const std::filesystem::path& archiveFile, const std::filesystem::path& targetDirectory,
                    Overwrite overwrite, ConfirmOverwriteDelegate confirmDelegate,
                    const std::optional<std::string>& fileFilter, const std::optional<std::string>& directoryFilter,
                    bool restoreDateTime, bool allowParentTraversal = false);
    // Always overwrites, no confirmation.
    void ExtractZip(const std::filesystem::path& archiveFile, const std::filesystem::path& targetDirectory,
                    const std::optional<std::string>& fileFilter);

    // Stops an extraction after the current entry (from a notification).
    void Stop() { continueRunning_ = false; }

    bool createEmptyDirectories = false;
    bool restoreAttributesOnExtract = false;
    std::optional<std::string> password;

private:
    struct Archive;
    void Run(Archive& archive, const std::filesystem::path& targetDirectory, Overwrite overwrite,
             ConfirmOverwriteDelegate confirmDelegate, const std::optional<std::string>& fileFilter,
             const std::optional<std::string>& directoryFilter);
    void ExtractEntry(Archive& archive, std::uint64_t index, const std::string& name, bool isDirectory);
    void CopyEntry(Archive& archive, std::uint64_t index, const std::string& name, const std::filesystem::path& target);

    std::optional<FastZipEvents> events_;
    bool continueRunning_ = false;
    Overwrite overwrite_ = Overwrite::Always;
    ConfirmOverwriteDelegate confirmDelegate_;
    std::optional<ArchiveNameTransform> extractNameTransform_;
    std::vector<std::byte> buffer_;
};

}  // namespace Lumavell::Storage

namespace Lumavell {
using Storage::ArchiveExtractor;
using Storage::FastZipEvents;
}  // namespace Lumavell
