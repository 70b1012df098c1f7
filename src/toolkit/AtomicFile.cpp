/*
 * Replaces files by writing a temporary beside the target and renaming it over the target, so
 * readers find either the old content or the new. An AtomicFileWriter takes writes until Commit; a
 * failed write, or destruction without Commit, deletes the temporary and leaves the target alone.
 * An open descriptor in fd_ marks the writer as still uncommitted. Helpers clear leftover
 * temporaries and set files aside under a free name.
 */
#include "toolkit/AtomicFile.h"

#include "toolkit/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <random>
#include <stdexcept>

namespace Systemf {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view TEMPORARY_MARK = ".tmp-";
constexpr std::string_view CORRUPT_MARK = ".corrupt-";
// Leaves room for the marks and suffixes within the 255-byte name limit.
constexpr std::size_t MAX_STEM_BYTES = 200;

[[noreturn]] void ThrowSystemError(std::string_view action, const fs::path& path, int error) {
    throw std::runtime_error(std::string(action) + " " + path.string() + ": " + std::strerror(error));
}

// With a 200-byte stem, a temporary's name is at most 1 + 200 + 5 + 12 = 218 bytes long.
std::string Stem(const fs::path& path) {
    std::string name = path.filename().string();
    if (name.size() > MAX_STEM_BYTES) name.resize(MAX_STEM_BYTES);
    return name;
}

std::string TemporaryPrefix(const fs::path& target) { return "." + Stem(target) + std::string(TEMPORARY_MARK); }

std::string RandomSuffix() {
    static std::atomic<unsigned> counter{0};
    // The process id goes into the upper half of the seed, and the counter is shared by all
    // threads, to keep concurrent writers apart. A collision is still handled where the file is
    // created.
    thread_local std::mt19937_64 generator{std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32)};
    static constexpr char HEX[] = "0123456789abcdef";
    std::uint64_t value = generator() ^ counter.fetch_add(1);
    std::string suffix(12, '0');
    for (char& c : suffix) {
        c = HEX[value & 15];
        value >>= 4;
    }
    return suffix;
}

fs::path FolderOf(const fs::path& path) {
    fs::path folder = path.parent_path();
    // A bare file name has no parent path, and an empty path cannot be opened as a folder.
    return folder.empty() ? fs::path(".") : folder;
}

void SyncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) ThrowSystemError("Cannot open folder", folder, errno);
    int result = ::fsync(fd);
    // Saved at once, since close may overwrite errno.
    int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename itself has happened.
    if (result != 0 && error != EINVAL && error != ENOTSUP) ThrowSystemError("Cannot sync folder", folder, error);
}

std::string UtcStamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

fs::path FreeAsideName(const fs::path& path, bool hidden) {
    std::string base = (hidden ? "." : "") + Stem(path) + std::string(CORRUPT_MARK) + UtcStamp();
    fs::path candidate = FolderOf(path) / base;
    std::error_code ignored;
    // symlink_status looks at the link itself, so a dangling link also counts as a taken name.
    // Further tries end in -1, -2 and so on.
    for (int n = 1; fs::exists(fs::symlink_status(candidate, ignored)); ++n) {
        candidate = FolderOf(path) / (base + "-" + std::to_string(n));
    }
    return candidate;
}

// The path a chain of symlinks ends at (the path itself when it is none).
// The end need not exist yet: a dangling link is written through too.
fs::path FollowLinks(const fs::path& path) {
    fs::path current = path;
    // The limit ends a cycle such as a to b to a, which is reported as ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error))) return current;
        fs::path next = fs::read_symlink(current, error);
        if (error) ThrowSystemError("Cannot follow the link", path, error.value());
        // A relative link is resolved against the folder that holds it: /a/x pointing to ../b/y
        // becomes /a/../b/y.
        current = next.is_absolute() ? next : FolderOf(current) / next;
    }
    ThrowSystemError("Cannot follow the link", path, ELOOP);
}

}  // namespace

// replaced_ is computed from target_, so target_ must be declared before it in the class.
AtomicFileWriter::AtomicFileWriter(fs::path target, Durability durability, Links links)
    : target_(std::move(target)),
      replaced_(links == Links::WriteThrough ? FollowLinks(target_) : target_),
      durability_(durability) {
    // The temporary goes in the folder of the file really replaced, because rename cannot cross
    // file systems.
    fs::path folder = FolderOf(replaced_);
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temporary_ = folder / (TemporaryPrefix(replaced_) + RandomSuffix());
        // O_EXCL makes open fail on an existing name instead of reusing that file. Only that
        // failure is retried with a new suffix; others throw at once.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt > 100))
            ThrowSystemError("Cannot create a file beside", target_, errno);
    }
    // A replaced file keeps its permissions (a settings file the user made private stays private).
    struct stat old {};
    // Without an old regular file the mode stays 0666 less the umask. If replaced_ is itself a
    // link, stat reads the mode of the file behind it.
    if (::stat(replaced_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) (void)::fchmod(fd_, old.st_mode & 07777);
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() noexcept {
    // After Commit fd_ is -1, so the destructor does nothing and a second call is harmless.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(temporary_.c_str());
    }
}

void AtomicFileWriter::Write(std::span<const std::byte> bytes) {
    if (fd_ < 0) throw std::logic_error("Write after Commit of " + target_.string());
    const std::byte* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd_, data, left);
        if (written < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR) continue;
            // Discard closes and unlinks, which may change errno, so the cause is kept first.
            int error = errno;
            Discard();
            ThrowSystemError("Cannot write", target_, error);
        }
        // write may take fewer bytes than asked: if 4096 of 10000 are taken, the loop goes on with
        // the other 5904.
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

// pwrite does not move the file position, so an earlier part can be patched while later Write
// calls continue where the last one ended.
void AtomicFileWriter::WriteAt(std::uint64_t offset, std::span<const std::byte> bytes) {
    if (fd_ < 0) throw std::logic_error("Write after Commit of " + target_.string());
    const std::byte* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::pwrite(fd_, data, left, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            Discard();
            ThrowSystemError("Cannot write", target_, error);
        }
        data += written;
        offset += static_cast<std::uint64_t>(written);
        left -= static_cast<std::size_t>(written);
    }
}

void AtomicFileWriter::Write(std::string_view text) { Write(std::as_bytes(std::span(text.data(), text.size()))); }

void AtomicFileWriter::Commit() {
    if (fd_ < 0) throw std::logic_error("Commit twice of " + target_.string());
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on incomplete content.
    if (durability_ == Durability::Synced && ::fsync(fd_) != 0) {
        int error = errno;
        Discard();
        ThrowSystemError("Cannot flush", target_, error);
    }
    // close can report a delayed write error. On Linux the descriptor is released even then, so it
    // is not closed again: its number may already belong to another file.
    if (::close(fd_) != 0) {
        int error = errno;
        fd_ = -1;
        ::unlink(temporary_.c_str());
        ThrowSystemError("Cannot write", target_, error);
    }
    fd_ = -1;
    if (::rename(temporary_.c_str(), replaced_.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary_.c_str());
        ThrowSystemError("Cannot replace", target_, error);
    }
    // Makes the rename itself durable. If this throws, the new content is already in place.
    if (durability_ == Durability::Synced) SyncFolder(FolderOf(replaced_));
}

void WriteFileAtomically(const fs::path& path, std::string_view content, Durability durability, Links links) {
    AtomicFileWriter out(path, durability, links);
    out.Write(content);
    out.Commit();
}

void WriteFileAtomically(const fs::path& path, std::span<const std::byte> content, Durability durability, Links links) {
    AtomicFileWriter out(path, durability, links);
    out.Write(content);
    out.Commit();
}

bool IsTemporaryFileName(std::string_view fileName) {
    // The mark may stand anywhere after the leading dot: .a.json.tmp-3f matches, a.json.tmp-3f
    // does not.
    return fileName.size() > 1 && fileName.front() == '.' && fileName.find(TEMPORARY_MARK) != std::string_view::npos;
}

// An empty targetName matches the temporaries of every target. Age is not checked, so call this
// while no writer is at work in the folder.
int RemoveStaleTemporaries(const fs::path& folder, std::string_view targetName) {
    std::string prefix = targetName.empty() ? std::string() : TemporaryPrefix(fs::path(std::string(targetName)));
    int removed = 0;
    std::error_code error;
    // A folder that cannot be read ends the loop through error, and the count so far is returned.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        bool match = prefix.empty() ? IsTemporaryFileName(name) : name.starts_with(prefix);
        std::error_code ignored;
        if (match && it->is_regular_file(ignored) && fs::remove(it->path(), ignored)) ++removed;
    }
    return removed;
}

fs::path MoveAside(const fs::path& path, bool hidden) {
    fs::path aside = FreeAsideName(path, hidden);
    // The new name lies in the same folder, so a rename is enough and no data is copied.
    if (::rename(path.c_str(), aside.c_str()) != 0) ThrowSystemError("Cannot move aside", path, errno);
    return aside;
}

// Leaves the original in place and holds its whole content in memory while copying.
fs::path CopyAside(const fs::path& path) {
    fs::path aside = FreeAsideName(path, false);
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    WriteFileAtomically(aside, std::as_bytes(std::span(bytes)));
    return aside;
}

void SyncFileSystem(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowSystemError("Cannot open", path, errno);
    // Flushes the whole file system that holds path, not just this file; a read-only descriptor is
    // enough to name it.
    int result = ::syncfs(fd);
    int error = errno;
    ::close(fd);
    if (result != 0) ThrowSystemError("Cannot sync the file system of", path, error);
}

}  // namespace Systemf
