#pragma once
// Texts the judged core writes for the player (hints, why a piece has nothing
// to play) in the display language. The core knows no translator, so the
// screens lend theirs: a function from a text as written to the text to show
// (a format string is translated before its values go in). None leaves the
// texts as written (tests, tools, the service's check).

#include <functional>
#include <string>

namespace Lumavell::Levels::Gameplay {

using PlayerText = std::function<std::string(const std::string& text)>;

inline std::string ShownText(const PlayerText& text, const std::string& asWritten) {
    return text ? text(asWritten) : asWritten;
}

}  // namespace Lumavell::Levels::Gameplay
