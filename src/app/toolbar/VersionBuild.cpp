/*
 * Reads the build number at the end of a version text and compares two versions by that number
 * alone.
 */
#include "app/toolbar/VersionBuild.h"

namespace Lumavell::Levels::Toolbar {

std::optional<std::int64_t> GetBuild(std::string_view version) {
    const std::size_t dot = version.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? version : version.substr(dot + 1);
    // Eighteen digits stay below the 64-bit limit of about 9.2e18, so the loop cannot overflow;
    // "1.4." leaves an empty part.
    if (last.empty() || last.size() > 18) return std::nullopt;
    std::int64_t build = 0;
    for (char c : last) {
        if (c < '0' || c > '9') return std::nullopt;
        build = build * 10 + (c - '0');
    }
    return build;
}

bool IsNewerBuild(std::string_view installed, std::string_view announced) {
    const std::optional<std::int64_t> mine = GetBuild(installed);
    const std::optional<std::int64_t> theirs = GetBuild(announced);
    return mine && theirs && *mine < *theirs;
}

}  // namespace Lumavell::Levels::Toolbar
