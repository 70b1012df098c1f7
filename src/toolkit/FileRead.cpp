#include "toolkit/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Systemf {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void ThrowReadError(const fs::path& path, const std::string& reason) {
    throw FileReadError("Cannot read " + path.string() + ": " + reason);
}

std::string KindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

template <class Buffer>
Buffer ReadWhole(const fs::path& path, std::size_t maxBytes) {
    // Non-blocking, so a named pipe (or a device) in the file's place cannot
    // hold the caller until some writer appears; it is refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) ThrowReadError(path, std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) ThrowReadError(path, std::strerror(errno));
    if (!S_ISREG(info.st_mode)) ThrowReadError(path, "it is " + KindOfFile(info.st_mode) + ", not a regular file");
    const auto limitText = [maxBytes] { return std::to_string(maxBytes >> 20) + " MiB"; };
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        ThrowReadError(path, "it holds " + std::to_string(info.st_size) + " bytes, more than the " + limitText() +
                                 " a file may have here");
    }
    // Back to blocking reads: a regular file ignores the flag, but a file
    // system that does not should not see spurious EAGAIN.
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Buffer buffer;
    if (info.st_size > 0) buffer.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            ThrowReadError(path, std::strerror(errno));
        }
        if (got == 0) break;
        // A file that grows while it is read (or reports no size) is held to
        // the same limit.
        if (buffer.size() + static_cast<std::size_t>(got) > maxBytes)
            ThrowReadError(path, "it holds more than the " + limitText() + " a file may have here");
        auto* begin = reinterpret_cast<const typename Buffer::value_type*>(chunk);
        buffer.insert(buffer.end(), begin, begin + got);
    }
    return buffer;
}

}  // namespace

std::string ReadFileText(const fs::path& path, std::size_t maxBytes) { return ReadWhole<std::string>(path, maxBytes); }

std::vector<std::uint8_t> ReadFileBytes(const fs::path& path, std::size_t maxBytes) {
    return ReadWhole<std::vector<std::uint8_t>>(path, maxBytes);
}

}  // namespace Systemf
