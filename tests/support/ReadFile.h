#pragma once
// The whole of a fixture file as bytes, read as the program reads files but
// without its size limit (the SoundFont banks are larger).

#include <cstdint>
#include <filesystem>
#include <limits>
#include <vector>

#include "toolkit/FileRead.h"

namespace Lumavell::Testing {

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    return Systemf::ReadFileBytes(path, std::numeric_limits<std::size_t>::max());
}

}  // namespace Lumavell::Testing
