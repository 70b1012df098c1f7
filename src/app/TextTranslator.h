#pragma once
// Puts interface texts into the display language. A translator attached to a
// text translates its own content when it becomes active; any text can be set
// to a translated string with one call. The answers come through the
// main-thread queue.
//
// The translation service plugs in through `translate`; until it is set, texts
// stay as written.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Graphic.h"
#include "engine/Node.h"
#include "toolkit/Lifetime.h"

namespace Lumavell::Levels {

class TextTranslator {
public:
    // Asks for the translation of src in a namespace into the display
    // language and calls back with it, at once or later on any thread.
    using TranslateFunction =
        std::function<void(const std::string& src, const std::string& ns, std::function<void(std::string)> done)>;
    static TranslateFunction translate;
    // The display language the answers are asked in (the translation
    // service's language): set from the settings at start and whenever the
    // player chooses another. Main thread.
    static std::string language;
    static constexpr const char* UI_NAMESPACE = "ui.app";

    // Translates the text of node; with autoTranslate, now (when active) and
    // whenever the node becomes active again. Either may go first: answers
    // for a text that has gone are dropped.
    TextTranslator(Engine::Node& node, bool autoTranslate);
    ~TextTranslator();
    TextTranslator(const TextTranslator&) = delete;
    TextTranslator& operator=(const TextTranslator&) = delete;

    // The stored source, taking the element's current text when none is stored.
    void Translate();
    void Translate(std::string source);

    Uif::WeakRef<Engine::Node> node;
    Uif::WeakRef<Engine::Text> text;
    bool autoTranslate = false;
    // The source text, kept so that a later language starts from it, not
    // from the previous translation.
    std::string src;

private:
    int activeSubscription_ = 0;
    // Answers arriving after the translator has gone are dropped.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// An interface text in the display language at once: the translation the
// service has given (escaped: it is data), else the text as written, which
// the service is asked for meanwhile.
std::string TranslatedUiText(const std::string& src);

struct TextTranslatorTextExtension {
    // Sets text to the translation of src when it arrives; dropped if the
    // text has gone or the level has changed meanwhile.
    static void Translate(Engine::Text& text, const std::string& src);
};

}  // namespace Lumavell::Levels
