#pragma once
// Reading a whole file, the one way the project does it: settings, documents,
// resources, pieces and fixtures alike.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace Systemf {

// Thrown when a file cannot be read at all (missing, no permission, no
// regular file, too large): nothing is known about its content, so it must
// not be treated as damaged.
class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest file the whole-file reads accept.
inline constexpr std::size_t MAX_READ_BYTES = std::size_t{64} << 20;

// Whole-file reads of regular files only: the open never blocks (a FIFO in
// the file's place is refused, not waited on) and a file beyond maxBytes is
// refused before it is read. Throw FileReadError naming the file.
std::string ReadFileText(const std::filesystem::path& path, std::size_t maxBytes = MAX_READ_BYTES);
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path, std::size_t maxBytes = MAX_READ_BYTES);

}  // namespace Systemf
