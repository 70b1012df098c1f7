#include "app/TextTranslator.h"

#include <stdexcept>
#include <utility>

#include "app/GameScheduler.h"

namespace Lumavell::Levels {

TextTranslator::TranslateFunction TextTranslator::translate;
std::string TextTranslator::language;

namespace {

// Asks the service and posts the answer, through the queue, to apply.
void Request(const std::string& src, std::function<void(std::string)> apply) {
    if (GameScheduler::instance == nullptr || !TextTranslator::translate) return;
    TextTranslator::translate(src, TextTranslator::UI_NAMESPACE, [apply = std::move(apply)](std::string answer) {
        if (GameScheduler::instance == nullptr) return;
        GameScheduler::instance->ExecuteOnMain([apply, answer = std::move(answer)] { apply(answer); });
    });
}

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
    if (translatedNode.ActiveInHierarchy()) Translate();
}

TextTranslator::~TextTranslator() {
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
    std::weak_ptr<int> alive = alive_;
    Request(src, [alive, target = text](const std::string& answer) {
        if (alive.expired()) return;
        if (Engine::Text* t = target.Get()) t->text = answer;
    });
}

void TextTranslatorTextExtension::Translate(Engine::Text& text, const std::string& src) {
    if (GameScheduler::instance == nullptr) return;
    std::uint64_t level = GameScheduler::instance->LevelGeneration();
    Request(src, [level, target = Uif::WeakRef(text)](const std::string& answer) {
        if (GameScheduler::instance == nullptr || GameScheduler::instance->LevelGeneration() != level) return;
        if (Engine::Text* t = target.Get()) t->text = answer;
    });
}

}  // namespace Lumavell::Levels
