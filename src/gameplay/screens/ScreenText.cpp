#include "gameplay/screens/ScreenText.h"

#include <utility>

namespace Lumavell::Levels::Gameplay {

namespace {

ScreenTranslator& Translator() {
    static ScreenTranslator translator;
    return translator;
}

}  // namespace

void SetScreenTranslator(ScreenTranslator translator) { Translator() = std::move(translator); }

std::string ScreenText(const std::string& text) {
    const ScreenTranslator& translator = Translator();
    if (!translator || text.empty()) return text;
    return translator(text, SCREEN_TEXT_NAMESPACE);
}

}  // namespace Lumavell::Levels::Gameplay
