/*
 * Each request goes through Request, which brings the answer back to the main thread, and Show
 * then writes it. An attached translator asks on activation, the extension asks once for any text,
 * and both check on arrival that the target still exists. TranslatedUiText skips this path and
 * returns a string at once.
 */
#include "app/TextTranslator.h"

#include <stdexcept>
#include <utility>

#include "app/GameScheduler.h"
#include "engine/Markup.h"
#include "net/TranslationService.h"

namespace Lumavell::Levels {

TextTranslator::TranslateFunction TextTranslator::translate;
std::string TextTranslator::language;

namespace {

// Asks the service and posts the answer, through the queue, to apply.
void Request(const std::string& src, std::function<void(std::string)> apply) {
    // With no scheduler or service apply is never called, so the text stays as it is.
    if (GameScheduler::instance == nullptr || !TextTranslator::translate) return;
    TextTranslator::translate(src, TextTranslator::UI_NAMESPACE, [apply = std::move(apply)](std::string answer) {
        if (GameScheduler::instance == nullptr) return;
        GameScheduler::instance->ExecuteOnMain([apply, answer = std::move(answer)] { apply(answer); });
    });
}

// A translation is data from the service: shown as written, never as markup.
// The program's own source text keeps its markup.
void Show(Engine::Text& text, const std::string& src, const std::string& answer) {
    // An answer equal to the source is the program's own text; one for a text without rich text
    // needs no escaping.
    text.text = (answer == src || !text.richText) ? answer : Engine::EscapeMarkup(answer);
}

// Throws from the initializer list, before any subscription is made.
Engine::Text& TextOf(Engine::Node& node) {
    if (!node.text) throw std::runtime_error("Text translator on \"" + node.Path() + "\": the node has no text");
    return *node.text;
}

}  // namespace

TextTranslator::TextTranslator(Engine::Node& translatedNode, bool autoTranslateFunction)
    : node(translatedNode), text(TextOf(translatedNode)), autoTranslate(autoTranslateFunction) {
    if (!autoTranslate) return;
    activeSubscription_ = translatedNode.activeChanged.Subscribe([this](bool active) {
        if (active) Translate();
    });
    // A node that is active already is translated now, without waiting for a change.
    if (translatedNode.ActiveInHierarchy()) Translate();
}

TextTranslator::~TextTranslator() {
    // The node may have gone first, and 0 means that nothing was subscribed.
    if (Engine::Node* n = node.Get(); n != nullptr && activeSubscription_ != 0)
        n->activeChanged.Unsubscribe(activeSubscription_);
}

void TextTranslator::Translate() {
    if (src.empty()) {
        if (Engine::Text* t = text.Get()) src = t->text;
    }
    Translate(src);
}

void TextTranslator::Translate(std::string source) {
    src = std::move(source);
    // The callback captures copies instead of this: alive tells whether the translator still
    // exists, target whether the text does.
    std::weak_ptr<int> alive = alive_;
    Request(src, [alive, target = text, source = src](const std::string& answer) {
        if (alive.expired()) return;
        if (Engine::Text* t = target.Get()) Show(*t, source, answer);
    });
}

std::string TranslatedUiText(const std::string& src) {
    const std::string shown = Net::TranslationServiceExtension::Translate(src);
    return shown == src ? shown : Engine::EscapeMarkup(shown);
}

void TextTranslatorTextExtension::Translate(Engine::Text& text, const std::string& src) {
    if (GameScheduler::instance == nullptr) return;
    // No translator object exists here to cancel the answer, so the level number does: asked in
    // level 3, an answer arriving in level 4 is dropped.
    std::uint64_t level = GameScheduler::instance->LevelGeneration();
    Request(src, [level, target = Uif::WeakRef(text), source = src](const std::string& answer) {
        if (GameScheduler::instance == nullptr || GameScheduler::instance->LevelGeneration() != level) return;
        if (Engine::Text* t = target.Get()) Show(*t, source, answer);
    });
}

}  // namespace Lumavell::Levels
