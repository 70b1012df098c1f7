/*
 * Builds each control as a small tree of nodes: a maker adds a child to the given parent, gives it
 * images, texts and inner nodes, then attaches the widget and points its fields at those nodes.
 * Panel and Label are the bricks the larger makers share. Colours and font sizes are copied from
 * the shared style while building, so a later change to the style leaves finished controls as they
 * are. StackVertically stands apart: it only places children that already exist.
 */
#include "engine/Ui.h"

namespace Lumavell::Engine::Ui {

// Made on the first call; callers get the object itself, so a write through the reference changes
// what later calls read.
Style& DefaultStyle() {
    static Style style;
    return style;
}

Node& Panel(Node& parent, std::string name, Color color) {
    Node& n = parent.AddChild(std::move(name));
    n.AddImage(color);
    return n;
}

Node& Label(Node& parent, std::string name, std::string text, float fontSize, TextAlign align) {
    Node& n = parent.AddChild(std::move(name));
    Text& t = n.AddText(std::move(text), fontSize);
    t.alignment = align;
    t.color = DefaultStyle().text;
    // The text is no touch target, so a label lying over a button or row does not take the press
    // in its place.
    t.raycastTarget = false;
    return n;
}

Node& Picture(Node& parent, std::string name, std::shared_ptr<Texture> texture) {
    Node& n = parent.AddChild(std::move(name));
    n.AddImage().texture = std::move(texture);
    return n;
}

Button& MakeButton(Node& parent, std::string name, std::string label) {
    Node& n = Panel(parent, std::move(name), DefaultStyle().button);
    n.rect.sizeDelta = {200, 56};
    Node& text = Label(n, "Text", std::move(label), DefaultStyle().fontSize);
    // Keeps 8 units free at the left and right: of a 200 wide button, 184 remain for the text.
    text.rect.Fill(8, 0, 8, 0);
    return n.AddWidget<Button>();
}

Toggle& MakeToggle(Node& parent, std::string name, std::string label, bool on) {
    Node& n = parent.AddChild(std::move(name));
    n.rect.sizeDelta = {240, 44};
    n.AddImage(Color::Clear());  // the whole row takes the touch
    Node& box = Panel(n, "Box", DefaultStyle().outline);
    box.rect.At({0, 0.5f}).Size({36, 36});
    Node& inner = Panel(box, "Inner", DefaultStyle().field);
    // The 2 unit inset leaves a 32 by 32 field in the 36 by 36 box; the rim that stays visible is
    // the outline.
    inner.rect.Fill(2, 2, 2, 2);
    inner.image->raycastTarget = false;
    Node& check = Label(box, "Checkmark", ICON_CHECK, 24);
    check.rect.Fill();
    check.text->color = DefaultStyle().accent;
    Node& text = Label(n, "Label", std::move(label), DefaultStyle().fontSize, TextAlign::MiddleLeft);
    // 48 is the 36 wide box plus a gap of 12.
    text.rect.Fill(48, 0, 0, 0);
    Toggle& t = n.AddWidget<Toggle>();
    t.graphic = &check;
    t.targetGraphic = &box;
    t.SetIsOnWithoutNotify(on);
    // A new toggle is already off, so setting it to false changes nothing; the check is switched
    // here as well so that it matches the state in both cases.
    check.SetActive(on);
    return t;
}

Slider& MakeSlider(Node& parent, std::string name, float minValue, float maxValue, float value) {
    Node& n = parent.AddChild(std::move(name));
    n.rect.sizeDelta = {300, 32};
    // Track, fill and handle are no touch targets, so this clear image makes the full 300 by 32
    // area respond.
    n.AddImage(Color::Clear());
    Node& track = Panel(n, "Background", DefaultStyle().field);
    track.rect.Fill(0, 10, 0, 10);
    track.image->raycastTarget = false;
    Node& area = n.AddChild("Fill Area");
    area.rect.Fill(0, 10, 0, 10);
    Node& fill = Panel(area, "Fill", DefaultStyle().accent);
    // Both anchors sit on the left edge and the width is 0, so the fill starts empty at the full
    // height of its area.
    fill.rect.anchorMin = {0, 0};
    fill.rect.anchorMax = {0, 1};
    fill.rect.sizeDelta = {0, 0};
    fill.rect.pivot = {0, 0.5f};
    fill.image->raycastTarget = false;
    Node& handle = Panel(n, "Handle", Color::White());
    handle.rect.anchorMin = handle.rect.anchorMax = {0, 0.5f};
    handle.rect.sizeDelta = {20, 32};
    handle.image->raycastTarget = false;
    Slider& s = n.AddWidget<Slider>();
    s.minValue = minValue;
    s.maxValue = maxValue;
    s.fillRect = &fill;
    s.handleRect = &handle;
    s.targetGraphic = &handle;
    s.SetValueWithoutNotify(value);
    // One update with no time passed, run once the limits, value and node references are all set,
    // instead of waiting for the first frame.
    s.Update(0);
    return s;
}

Dropdown& MakeDropdown(Node& parent, std::string name, std::vector<std::string> options, int value) {
    Node& n = Panel(parent, std::move(name), DefaultStyle().button);
    n.rect.sizeDelta = {260, 48};
    Node& caption = Label(n, "Label", "", DefaultStyle().fontSize, TextAlign::MiddleLeft);
    // The 40 units kept free at the right are the width of the arrow below; with 12 at the left, a
    // 260 wide control leaves 208 for the caption.
    caption.rect.Fill(12, 0, 40, 0);
    caption.text->wrap = false;
    caption.text->ellipsis = true;
    Node& arrow = Label(n, "Arrow", ICON_CARET_DOWN, 24);
    arrow.rect.anchorMin = {1, 0};
    arrow.rect.anchorMax = {1, 1};
    arrow.rect.pivot = {1, 0.5f};
    arrow.rect.sizeDelta = {40, 0};
    Dropdown& d = n.AddWidget<Dropdown>();
    // The options go in before the value, which is an index into them.
    d.options = std::move(options);
    d.captionText = &caption;
    d.SetValueWithoutNotify(value);
    return d;
}

TextInput& MakeInput(Node& parent, std::string name, std::string placeholder) {
    Node& n = Panel(parent, std::move(name), DefaultStyle().field);
    n.rect.sizeDelta = {300, 48};
    Node& area = n.AddChild("Text Area");
    area.rect.Fill(12, 4, 12, 4);
    // Text does not wrap here, so a long entry runs past the area and the mask cuts it off at the
    // edge.
    area.mask = true;
    Node& hint = Label(area, "Placeholder", std::move(placeholder), DefaultStyle().fontSize, TextAlign::MiddleLeft);
    hint.rect.Fill();
    hint.text->color = DefaultStyle().dimText;
    hint.text->wrap = false;
    Node& text = Label(area, "Text", "", DefaultStyle().fontSize, TextAlign::MiddleLeft);
    text.rect.Fill();
    // Typed markup shows as plain characters instead of styling the text.
    text.text->richText = false;
    text.text->wrap = false;
    TextInput& input = n.AddWidget<TextInput>();
    input.textComponent = &text;
    input.placeholder = &hint;
    return input;
}

ScrollView& MakeScrollView(Node& parent, std::string name) {
    Node& n = Panel(parent, std::move(name), DefaultStyle().panel);
    n.rect.sizeDelta = {300, 400};
    Node& viewport = n.AddChild("Viewport");
    viewport.rect.Fill();
    viewport.mask = true;
    Node& content = viewport.AddChild("Content");
    content.rect.anchorMin = {0, 1};
    content.rect.anchorMax = {1, 1};
    content.rect.pivot = {0.5f, 1};
    // Height 0 until the caller sets it, for example through StackVertically with fitParent; the
    // pivot at the top makes it grow downwards.
    content.rect.sizeDelta = {0, 0};
    ScrollView& s = n.AddWidget<ScrollView>();
    s.content = &content;
    s.viewport = &viewport;
    return s;
}

// With padding 10, spacing 8 and three children 40 high, the tops lie at 10, 58 and 106 and the
// result is 156. Without active children it is twice the padding. The layout is worked out once,
// so call it again after a child changes its height or activity.
float StackVertically(Node& parent, float spacing, float padding, bool fitParent) {
    float y = padding;
    bool first = true;
    for (auto& child : parent.Children()) {
        // Skipped children take no room and no spacing, and keep their old place.
        if (!child->Active() || child->IsDestroyed()) continue;
        if (!first) y += spacing;
        first = false;
        RectTransform& r = child->rect;
        r.anchorMin = {0, 1};
        r.anchorMax = {1, 1};
        r.pivot = {0.5f, 1};
        r.anchoredPosition = {0, -y};
        // The anchors span the parent's width, so this is a difference from it: padding 10 makes
        // the child 20 narrower. The y anchors coincide, which makes sizeDelta.y the plain height.
        r.sizeDelta.x = -2 * padding;
        y += r.sizeDelta.y;
    }
    y += padding;
    if (fitParent) parent.rect.sizeDelta.y = y;
    return y;
}

}  // namespace Lumavell::Engine::Ui
