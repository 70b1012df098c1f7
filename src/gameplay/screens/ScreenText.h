#pragma once
// The gameplay screens' texts in the display language. The screens cannot
// reach the app's translator, so the app lends it here: a function from a
// text as written (and its namespace) to its translation as plain text.
// Until one is set, texts show as written (tests, tools).

#include <functional>
#include <string>

namespace Lumavell::Levels::Gameplay {

using ScreenTranslator = std::function<std::string(const std::string& text, const std::string& ns)>;

inline constexpr const char* SCREEN_TEXT_NAMESPACE = "ui.app";

// Main thread; an empty function puts the identity back.
void SetScreenTranslator(ScreenTranslator translator);

// The text to show for an interface text, markup-safe: a translation is data
// and comes escaped, a text as written keeps its own markup (a format string
// is translated before its values go in).
std::string ScreenText(const std::string& text);

// The translation as plain text, for what is escaped where it is shown (the
// play's hint line, the reason there is nothing to play).
std::string PlainScreenText(const std::string& text);

}  // namespace Lumavell::Levels::Gameplay
