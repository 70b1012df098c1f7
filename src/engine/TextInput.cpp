/*
 * Edits one line of UTF-8 text and builds the string that displays it. Insertions and deletions
 * decode text_ to code points, change them at caret_ and pass through Replace, which encodes them
 * again, places the caret and raises onValueChanged if the text differs. Update then rebuilds the
 * display string from text_, the composition and the blink phase. caret_ and compositionCursor_
 * count code points, not bytes.
 */
#include "engine/TextInput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/EventSystem.h"
#include "engine/KeyCode.h"
#include "engine/Markup.h"

namespace Lumavell::Engine {

// A null reference, or one to a node the map does not hold, is left as it is.
void TextInput::Remap(const NodeMap& map) {
    if (auto it = textComponent ? map.find(textComponent) : map.end(); it != map.end()) textComponent = it->second;
    if (auto it = placeholder ? map.find(placeholder) : map.end(); it != map.end()) placeholder = it->second;
}

// Control characters, newline and tab included, go before the limit is applied, so they use up
// none of it: with a limit of 3, "a\nbcd" gives "abc".
std::string TextInput::Limited(std::string text) const {
    std::u32string cps = DecodeUtf8(text);
    std::erase_if(cps, [](char32_t c) { return c == U'\n' || c == U'\r' || c < 0x20 || c == 0x7F; });
    if (characterLimit > 0 && cps.size() > static_cast<std::size_t>(characterLimit)) cps.resize(characterLimit);
    std::string out;
    for (char32_t c : cps) AppendUtf8(out, c);
    return out;
}

void TextInput::SetText(std::string text) {
    text = Limited(std::move(text));
    // The caret goes to the end even when the text turns out equal, and is set before the event so
    // handlers see the new state.
    caret_ = static_cast<int>(CodePointCount(text));
    if (text == text_) return;
    text_ = std::move(text);
    onValueChanged.Invoke(text_);
}

void TextInput::SetTextWithoutNotify(std::string text) {
    text_ = Limited(std::move(text));
    caret_ = static_cast<int>(CodePointCount(text_));
}

void TextInput::SetCaret(int position) {
    caret_ = std::clamp(position, 0, static_cast<int>(CodePointCount(text_)));
    blink_ = 0;
}

void TextInput::OnFocus(bool focused) {
    // Repeated calls with the same state stop here, so onEndEdit is raised once per loss of focus.
    if (focused_ == focused) return;
    focused_ = focused;
    blink_ = 0;
    composition_.clear();
    if (!focused) onEndEdit.Invoke(text_);
}

void TextInput::Replace(std::u32string cps, int caret) {
    std::string out;
    for (char32_t c : cps) AppendUtf8(out, c);
    // The caret and blink are updated even if the text stays the same; text_ is stored before the
    // event, so a handler reads the new value.
    caret_ = std::clamp(caret, 0, static_cast<int>(cps.size()));
    blink_ = 0;
    if (out == text_) return;
    text_ = std::move(out);
    onValueChanged.Invoke(text_);
}

void TextInput::Insert(std::string_view utf8) {
    std::u32string cps = DecodeUtf8(text_);
    std::u32string added = DecodeUtf8(Limited(std::string(utf8)));
    // Limited cut the addition on its own; here it is cut to the room left. With a limit of 5 and
    // 3 characters present, 2 fit. The max keeps text already over the limit from giving a
    // negative count, which would turn into a huge size_t.
    if (characterLimit > 0)
        added.resize(std::min(added.size(),
                              static_cast<std::size_t>(std::max(0, characterLimit - static_cast<int>(cps.size())))));
    int at = std::clamp(caret_, 0, static_cast<int>(cps.size()));
    cps.insert(static_cast<std::size_t>(at), added);
    Replace(std::move(cps), at + static_cast<int>(added.size()));
}

void TextInput::OnTextInput(std::string_view utf8) {
    composition_.clear();
    if (!IsInteractable()) return;
    Insert(utf8);
}

void TextInput::OnTextEditing(std::string_view composition, int cursor) {
    composition_ = IsInteractable() ? Limited(std::string(composition)) : std::string();
    compositionCursor_ = std::clamp(cursor, 0, static_cast<int>(CodePointCount(composition_)));
    blink_ = 0;
}

void TextInput::OnKeyDown(int keyCode, bool control) {
    auto key = static_cast<KeyCode>(keyCode);
    std::u32string cps = DecodeUtf8(text_);
    int n = static_cast<int>(cps.size());
    int at = std::clamp(caret_, 0, n);
    switch (key) {
        case KeyCode::Backspace:
            if (at > 0) {
                cps.erase(static_cast<std::size_t>(at - 1), 1);
                Replace(std::move(cps), at - 1);
            }
            break;
        case KeyCode::Delete:
            if (at < n) {
                cps.erase(static_cast<std::size_t>(at), 1);
                Replace(std::move(cps), at);
            }
            break;
        // SetCaret clamps, so moving left at 0 or right at the end changes nothing but the blink.
        case KeyCode::LeftArrow: SetCaret(at - 1); break;
        case KeyCode::RightArrow: SetCaret(at + 1); break;
        case KeyCode::Home: SetCaret(0); break;
        case KeyCode::End: SetCaret(n); break;
        case KeyCode::V:
            if (control && IsInteractable()) {
                if (char* clip = SDL_GetClipboardText()) {
                    Insert(clip);
                    // SDL allocates the clipboard string, and the caller has to release it with
                    // SDL_free.
                    SDL_free(clip);
                }
            }
            break;
        case KeyCode::Return:
        case KeyCode::KeypadEnter: {
            // A copy, so a handler that clears the input does not change the string later handlers
            // receive.
            std::string submitted = text_;
            onSubmit.Invoke(submitted);
            Blur();
            break;
        }
        case KeyCode::Escape: Blur(); break;
        default: break;
    }
}

void TextInput::Update(float dt) {
    blink_ += dt;
    if (placeholder) {
        bool show = text_.empty() && !focused_;
        if (placeholder->Active() != show) placeholder->SetActive(show);
    }
    if (!textComponent || !textComponent->text) return;
    Engine::Text& shown = *textComponent->text;
    shown.richText = false;
    // Rebuilt into kept strings, so a steady input allocates nothing.
    display_.clear();
    // The bar shows for the first half of each unit of blink_; resetting blink_ to 0 makes it
    // visible at once.
    bool caret = focused_ && std::fmod(blink_, 1.0f) < 0.5f;
    // The composition sits at the caret, with the caret inside it where the
    // input method puts its cursor.
    auto appendComposition = [&] {
        int at = 0;
        for (std::size_t i = 0; i < composition_.size(); ++i) {
            // Bytes of the form 10xxxxxx continue a code point, so only the others count as
            // characters or add a '*'.
            if ((static_cast<unsigned char>(composition_[i]) & 0xC0) != 0x80) {
                if (caret && at == compositionCursor_) display_ += '|';
                ++at;
                if (password) display_ += '*';
            }
            if (!password) display_ += composition_[i];
        }
        if (caret && compositionCursor_ >= at) display_ += '|';
    };
    bool composing = focused_ && !composition_.empty();
    int index = 0;
    for (std::size_t i = 0; i < text_.size(); ++i) {
        bool starts = (static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80;
        if (starts) {
            // With "abc" and caret_ 1 this gives "a|bc", or "*|**" in password mode.
            if (index == caret_) {
                if (composing) appendComposition();
                else if (caret) display_ += '|';
            }
            ++index;
            if (password) display_ += '*';
        }
        if (!password) display_ += text_[i];
    }
    // The loop only meets positions before a character, so a caret at the end, or in empty text,
    // is handled here.
    if (caret_ >= index) {
        if (composing) appendComposition();
        else if (caret) display_ += '|';
    }
    if (shown.text != display_) shown.text = display_;
}

}  // namespace Lumavell::Engine
