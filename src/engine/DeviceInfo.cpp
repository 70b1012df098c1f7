/*
 * Collects a description of the machine from uname, SDL and Linux system files. A file that cannot
 * be read gives an empty string, which ReadDeviceInfo replaces by "unknown" or, for the system's
 * name, by the plainer text it already has.
 */
#include "engine/DeviceInfo.h"

#include <SDL.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

namespace Lumavell::Engine {

namespace {

// The value of the first "name<separator>value" line of a system text file.
std::string FirstLineWith(const char* file, std::string_view prefix, char separator) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // Matches at the start of the line, and the first match ends the search, so of several
        // processors the first one's name is taken.
        if (line.rfind(prefix, 0) == 0) {
            auto colon = line.find(separator);
            if (colon == std::string::npos) return {};
            // Skips blanks after the separator: "model name", a tab and ": Foo 3" give "Foo 3".
            auto start = line.find_first_not_of(" \t", colon + 1);
            return start == std::string::npos ? std::string{} : line.substr(start);
        }
    }
    return {};
}

std::string ReadTrimmed(const char* file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

DeviceInfo ReadDeviceInfo(std::string graphicsDeviceName) {
    DeviceInfo info;
    utsname u{};
    if (uname(&u) == 0) {
        info.operatingSystem = std::string(u.sysname) + " " + u.release;
        info.deviceName = u.nodename;
    } else {
        // deviceName stays empty on this path.
        info.operatingSystem = SDL_GetPlatform();
    }
    std::string pretty = FirstLineWith("/etc/os-release", "PRETTY_NAME", '=');
    if (!pretty.empty()) {
        // A leading quote is taken to have a closing partner, so the first and last characters go:
        // "Some Linux" with its quotes has 12 characters and keeps the middle 10. The size check
        // keeps size() - 2 from wrapping.
        if (pretty.size() >= 2 && pretty.front() == '"') pretty = pretty.substr(1, pretty.size() - 2);
        info.operatingSystem = pretty + " (" + info.operatingSystem + ")";
    }
    info.deviceModel = ReadTrimmed("/sys/devices/virtual/dmi/id/product_name");
    if (info.deviceModel.empty()) info.deviceModel = "unknown";
    info.processorType = FirstLineWith("/proc/cpuinfo", "model name", ':');
    if (info.processorType.empty()) info.processorType = "unknown";
    info.processorCount = SDL_GetCPUCount();
    info.systemMemoryMB = SDL_GetSystemRAM();
    info.graphicsDeviceName = std::move(graphicsDeviceName);
    return info;
}

}  // namespace Lumavell::Engine
