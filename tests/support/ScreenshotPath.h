#pragma once
// Where a test leaves a screenshot for people to look at: the folder named by
// LUMAVELL_SCREENSHOT_DIR (the build gives each test run its own), otherwise
// the temporary folder. Test programs that ctest runs side by side, such as
// one program on two video drivers, must not write the same file.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace Lumavell::Testing {

inline std::filesystem::path ScreenshotPath(std::string_view name) {
    const char* dir = std::getenv("LUMAVELL_SCREENSHOT_DIR");
    if (dir == nullptr || *dir == '\0')
        return std::filesystem::temp_directory_path() / ("lumavell-" + std::string(name));
    std::filesystem::create_directories(dir);
    return std::filesystem::path(dir) / name;
}

}  // namespace Lumavell::Testing
