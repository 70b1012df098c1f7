/*
 * Looks texts up through one replaceable translator shared by the whole program.
 */
#include "gameplay/screens/ScreenText.h"

#include <utility>

#include "engine/Markup.h"

namespace Lumavell::Levels::Gameplay {

namespace {

ScreenTranslator& Translator() {
    // Created on first use, so it exists whenever a caller needs it.
    static ScreenTranslator translator;
    return translator;
}

}  // namespace

void SetScreenTranslator(ScreenTranslator translator) { Translator() = std::move(translator); }

std::string PlainScreenText(const std::string& text) {
    const ScreenTranslator& translator = Translator();
    if (!translator || text.empty()) return text;
    return translator(text, SCREEN_TEXT_NAMESPACE);
}

std::string ScreenText(const std::string& text) {
    std::string shown = PlainScreenText(text);
    // An unchanged text keeps its markup; only a differing translation is escaped.
    return shown == text ? shown : Engine::EscapeMarkup(shown);
}

}  // namespace Lumavell::Levels::Gameplay
