#pragma once
// Whole-file replacement that a crash or power cut cannot tear: the new
// content goes to a temporary file in the same folder, is flushed to disk and
// then renamed over the old file, so a reader sees either the complete old or
// the complete new content, never a mix or an empty file.
//
//   Systemf::WriteFileAtomically(path, text);
//
// or, for content produced piece by piece:
//
//   AtomicFileWriter out(path);
//   out.Write(chunk); ...
//   out.Commit();          // without Commit the old file stays untouched
//
// Every file writer of the project goes through here. Failures throw
// std::runtime_error naming the file and the system's reason.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Systemf {

enum class Durability {
    // fsync the file before the rename and the folder after it: the new
    // content survives a power cut once Commit returns.
    Synced,
    // Rename without fsync: still never torn for readers or after a process
    // crash, but a power cut may bring back the old content. For bulk writes
    // that the caller makes durable at once afterwards (see SyncFileSystem).
    Deferred,
};

enum class Links {
    // A symlink at the target is replaced by the new file; what it pointed
    // at stays as it was. For files the program owns outright.
    Replace,
    // The new content replaces the file the symlink chain ends at, and the
    // links stay: for files a user may keep elsewhere (the settings file).
    WriteThrough,
};

class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path target, Durability durability = Durability::Synced,
                              Links links = Links::Replace);
    ~AtomicFileWriter();  // discards the temporary file unless committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void Write(std::span<const std::byte> bytes);
    void Write(std::string_view text);
    // Overwrites bytes already written, from `offset` on (a header that is
    // only known at the end); the next Write still appends.
    void WriteAt(std::uint64_t offset, std::span<const std::byte> bytes);
    // Makes the new content the file's content. The writer is done afterwards.
    void Commit();

    const std::filesystem::path& Target() const { return target_; }

private:
    void Discard() noexcept;

    std::filesystem::path target_;    // as given, for messages
    std::filesystem::path replaced_;  // the directory entry the rename replaces
    std::filesystem::path temporary_;
    Durability durability_;
    int fd_ = -1;
};

void WriteFileAtomically(const std::filesystem::path& path, std::string_view content,
                         Durability durability = Durability::Synced, Links links = Links::Replace);
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::byte> content,
                         Durability durability = Durability::Synced, Links links = Links::Replace);

// True for the names AtomicFileWriter gives its temporary files; folder
// listings skip them.
bool IsTemporaryFileName(std::string_view fileName);

// Removes temporary files that a crash left in a folder (those of one target
// when given, else all of them). Returns how many it removed; never throws.
int RemoveStaleTemporaries(const std::filesystem::path& folder, std::string_view targetName = {});

// Renames a damaged file out of the way to "<name>.corrupt-<UTC time>" (with
// a leading "." when hidden is set, so folder listings skip it) and returns
// the new path. Moving keeps the user's data for recovery and guarantees
// that whatever is written next does not overwrite it.
std::filesystem::path MoveAside(const std::filesystem::path& path, bool hidden = false);
// The same as a copy, leaving the file itself in place.
std::filesystem::path CopyAside(const std::filesystem::path& path);

// Makes every deferred write of the file system holding the path durable.
void SyncFileSystem(const std::filesystem::path& path);

}  // namespace Systemf
