#pragma once
// Ready-made controls with the game's default look, built from nodes, so a
// screen is a few calls. Each returns the widget (its node is `w.node`); the
// caller places it with `node->rect`. Child names are fixed, so tests and the
// driver can reach them: a button's "Text"; a toggle's "Box" (an outline
// around "Box/Inner"), "Box/Checkmark" and "Label"; a slider's "Fill Area/Fill" and "Handle"; a drop-down's "Label";
// an input's "Text" and "Placeholder"; a scroll view's "Viewport/Content".

#include <memory>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Dropdown.h"
#include "engine/Node.h"
#include "engine/ScrollView.h"
#include "engine/Slider.h"
#include "engine/TextInput.h"
#include "engine/Toggle.h"

namespace Lumavell::Engine::Ui {

struct Style {
    Color panel = Color::Hex(0x1E2233);
    Color button = Color::Hex(0x3A4A78);
    Color accent = Color::Hex(0x5CC8FF);
    Color field = Color::Hex(0x11131C);
    // The edge of a toggle's box: the box itself is `field`, which is
    // nearly the colour of a dark screen, so an unchecked box needs it to show.
    Color outline = Color::Hex(0x8C96BA);
    Color text = Color::White();
    Color dimText{1, 1, 1, 0.5f};
    float fontSize = 24;
};
Style& DefaultStyle();

// Icon glyphs of the icon font used by the controls (UTF-8).
inline constexpr const char* ICON_CHECK = "\xEF\x80\x8C";       // U+F00C
inline constexpr const char* ICON_CARET_DOWN = "\xEF\x83\x97";  // U+F0D7

Node& Panel(Node& parent, std::string name, Color color);
Node& Label(Node& parent, std::string name, std::string text, float fontSize = 24,
            TextAlign align = TextAlign::MiddleCenter);
Node& Picture(Node& parent, std::string name, std::shared_ptr<Texture> texture);
Button& MakeButton(Node& parent, std::string name, std::string label);
Toggle& MakeToggle(Node& parent, std::string name, std::string label, bool on = false);
Slider& MakeSlider(Node& parent, std::string name, float minValue, float maxValue, float value);
Dropdown& MakeDropdown(Node& parent, std::string name, std::vector<std::string> options, int value = 0);
TextInput& MakeInput(Node& parent, std::string name, std::string placeholder);
// The content is anchored to the viewport's top and as wide as it; its height is the caller's.
ScrollView& MakeScrollView(Node& parent, std::string name);

// Stacks the active children of `parent` from its top down, each as wide as
// the parent (less the padding) and as high as its own sizeDelta.y, with
// `spacing` between them; returns the height they take, padding included.
// With `fitParent` the parent's sizeDelta.y becomes that height (a scroll
// view's content grows with its rows).
float StackVertically(Node& parent, float spacing = 8, float padding = 0, bool fitParent = false);

}  // namespace Lumavell::Engine::Ui
