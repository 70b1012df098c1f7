/*
 * Moves fixtures to and from disk byte for byte and lists folders in a fixed order, so that tests
 * can compare whole results.
 */
#include "StorageTestSupport.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Lumavell::Storage::Testing {
namespace fs = std::filesystem;

void PutFile(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    // Binary mode keeps line ends as given, and trunc discards what an earlier fixture left.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("Cannot write fixture " + path.string());
}

std::string GetFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> ListNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so comparing with a fixed list needs the sort.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace Lumavell::Storage::Testing
