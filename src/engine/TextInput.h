#pragma once
// A one-line text input. Pressing it takes the keyboard focus (and with it
// the platform's text input); typed text goes in at the caret (Left, Right, Home, End move it;
// Backspace and Delete remove; Ctrl+V pastes), Return submits and leaves the
// input, Escape just leaves. Text an input method is composing shows at the
// caret until it is typed. The shown text is literal (never markup); in
// password mode every character shows as '*' and copying is not offered.

#include <string>

#include "engine/Widget.h"
#include "toolkit/Event.h"

namespace Lumavell::Engine {

class TextInput : public Widget {
public:
    Uif::Event<const std::string&> onValueChanged;
    Uif::Event<const std::string&> onSubmit;   // Return
    Uif::Event<const std::string&> onEndEdit;  // focus left the input, by any means
    Node* textComponent = nullptr;             // shows the text
    Node* placeholder = nullptr;               // shown while the text is empty
    bool password = false;
    int characterLimit = 0;  // code points; 0 is unlimited

    const std::string& Text() const { return text_; }
    // Both put the caret at the end; SetText raises onValueChanged when the text changes.
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);
    int Caret() const { return caret_; }  // in characters (code points)
    void SetCaret(int position);
    bool IsFocused() const { return focused_; }

    std::unique_ptr<Widget> Clone() const override { return CloneWidget(*this); }
    void Remap(const NodeMap& map) override;
    bool TakesFocus() const override { return true; }
    void OnFocus(bool focused) override;
    void OnTextInput(std::string_view utf8) override;
    void OnTextEditing(std::string_view composition, int cursor) override;
    const std::string& Composition() const { return composition_; }
    void OnKeyDown(int keyCode, bool control) override;
    void Update(float dt) override;

private:
    std::string Limited(std::string text) const;
    void Insert(std::string_view utf8);
    void Replace(std::u32string cps, int caret);
    std::string text_;
    int caret_ = 0;
    std::string display_;
    std::string composition_;  // an input method's text, not yet typed
    int compositionCursor_ = 0;
    bool focused_ = false;
    float blink_ = 0;
};

}  // namespace Lumavell::Engine
