#include "engine/TextInput.h"

#include <SDL.h>

#include <cmath>

#include "engine/EventSystem.h"
#include "engine/KeyCode.h"
#include "engine/Markup.h"

namespace Lumavell::Engine {

void TextInput::Remap(const NodeMap& map) {
    if (auto it = textComponent ? map.find(textComponent) : map.end(); it != map.end()) textComponent = it->second;
    if (auto it = placeholder ? map.find(placeholder) : map.end(); it != map.end()) placeholder = it->second;
}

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
    if (text == text_) return;
    text_ = std::move(text);
    onValueChanged.Invoke(text_);
}

void TextInput::SetTextWithoutNotify(std::string text) { text_ = Limited(std::move(text)); }

void TextInput::OnFocus(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    blink_ = 0;
    // Without a video subsystem (headless) these do nothing.
    if (focused) SDL_StartTextInput();
    else SDL_StopTextInput();
    if (!focused) onEndEdit.Invoke(text_);
}

void TextInput::OnTextInput(std::string_view utf8) {
    if (!IsInteractable()) return;
    SetText(text_ + std::string(utf8));
}

void TextInput::OnKeyDown(int keyCode) {
    auto key = static_cast<KeyCode>(keyCode);
    if (key == KeyCode::Backspace) {
        std::u32string cps = DecodeUtf8(text_);
        if (cps.empty()) return;
        cps.pop_back();
        std::string out;
        for (char32_t c : cps) AppendUtf8(out, c);
        SetText(out);
    } else if (key == KeyCode::Return || key == KeyCode::KeypadEnter) {
        std::string submitted = text_;
        onSubmit.Invoke(submitted);
        Blur();
    } else if (key == KeyCode::Escape) {
        Blur();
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
    if (password) {
        for (char c : text_)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) display_ += '*';
    } else {
        display_ += text_;
    }
    if (focused_ && std::fmod(blink_, 1.0f) < 0.5f) display_ += '|';
    if (shown.text != display_) shown.text = display_;
}

}  // namespace Lumavell::Engine
