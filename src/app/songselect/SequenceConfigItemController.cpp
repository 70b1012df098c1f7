/*
 * Builds one row of the synth configuration page and repaints it from a configuration entry. The
 * constructor creates the nodes and keeps plain pointers to them; ApplyState then remembers the
 * entry and derives texts, colours and shouldMute from it. Button clicks only run the page's
 * callbacks, while the drop-down writes its value into the entry before telling the page.
 * Drop-down changes count only once ApplyState has run.
 */
#include "app/songselect/SequenceConfigItemController.h"

#include <cmath>
#include <string>

#include "app/TextTranslator.h"
#include "app/songselect/MidiProgramOptionFiller.h"
#include "engine/Markup.h"
#include "engine/Ui.h"
#include "toolkit/Format.h"

namespace Lumavell::Levels::SongSelect {

using Engine::Color;
using Engine::Node;

namespace {

// The label starts empty because ApplyState picks the glyph from the mute and solo state. The
// returned text belongs to the button's node, so the row can keep its address for later repaints.
Engine::Text& IconButton(Node& parent, const char* name, float x, std::function<void()> onClick) {
    Engine::Button& b = Engine::Ui::MakeButton(parent, name, "");
    b.node->rect.At({0, 0.5f}).Pos({x, 0}).Size({72, 72});
    b.node->rect.pivot = {0, 0.5f};
    b.onClick.Subscribe(std::move(onClick));
    Engine::Text& text = *b.node->Get("Text").text;
    text.fontSize = 36;
    return text;
}

}  // namespace

// The handlers capture this, so the row must stay at one address for as long as its nodes can
// raise events; that is also why copying is deleted.
SequenceConfigItemController::SequenceConfigItemController(Node& container, float previewTrackWidth, float noteHeight) {
    node = &Engine::Ui::Panel(container, "Item", Color{1, 1, 1, 0.25f});
    node->rect.sizeDelta = {0, ITEM_HEIGHT};
    itemFrameImage = node->image.get();

    Node& iconFrame = Engine::Ui::Panel(*node, "IconFrame", Color::White());
    iconFrame.rect.At({0, 0.5f}).Pos({12, 0}).Size({96, 96});
    iconFrame.rect.pivot = {0, 0.5f};
    iconFrameImage = iconFrame.image.get();
    Node& icon = Engine::Ui::Label(iconFrame, "Icon", FA_MUSIC, 48);
    icon.rect.Fill();
    icon.text->color = Color::Hex(0x0E1230);
    iconText = icon.text.get();

    Node& info = Engine::Ui::Label(*node, "Info", "", 22, Engine::TextAlign::MiddleLeft);
    info.rect.At({0, 0.5f}).Pos({124, 0}).Size({400, 110});
    info.rect.pivot = {0, 0.5f};
    info.text->wrap = false;
    leftText = info.text.get();

    Engine::Button& use = Engine::Ui::MakeButton(*node, "UseButton", "");
    use.node->rect.At({0, 0.5f}).Pos({530, 0}).Size({230, 72});
    use.node->rect.pivot = {0, 0.5f};
    use.onClick.Subscribe([this] { OnButton1Clicked(); });
    button1Text = use.node->Get("Text").text.get();
    // The controls sit 12 units apart: the use button ends at 530 + 230 = 760, mute runs from 772
    // to 844, solo from 856 to 928, and the drop-down starts at 940. Widening one means moving
    // those to its right.
    muteButtonText = &IconButton(*node, "MuteButton", 772, [this] { OnMuteButtonClicked(); });
    soloButtonText = &IconButton(*node, "SoloButton", 856, [this] { OnSoloButtonClicked(); });

    programOverrideDropdown = &Engine::Ui::MakeDropdown(*node, "Program", {});
    programOverrideDropdown->node->rect.At({0, 0.5f}).Pos({940, 0}).Size({290, 56});
    programOverrideDropdown->node->rect.pivot = {0, 0.5f};
    programOverrideDropdown->onValueChanged.Subscribe([this](int v) { OnProgramOverrideDropdownChanged(v); });
    // The handler is already subscribed, but enableCallback is still false, so a change raised
    // while filling is ignored.
    MidiProgramOptionFiller::Fill(*programOverrideDropdown);

    previewRect = &Engine::Ui::Panel(*node, "Preview", Color{0, 0, 0, 0.35f});
    previewRect->rect.At({1, 1}).Pos({-12, -6}).Size({previewTrackWidth, 12 * noteHeight});
    previewRect->rect.pivot = {1, 1};
    previewRect->mask = true;
    previewRect->image->raycastTarget = false;
    Node& count = Engine::Ui::Label(*node, "Count", "", 20, Engine::TextAlign::MiddleRight);
    count.rect.At({1, 0}).Pos({-12, 2}).Size({previewTrackWidth, 26});
    count.rect.pivot = {1, 0};
    count.text->color = {1, 1, 1, 0.75f};
    previewText = count.text.get();
}

// One component is always 0 and one is v, which keeps the colour fully saturated. For h = 0.75 and
// v = 1, sector is 4.5, i is 4 and f is 0.5, so t is 0.5 and the result is {0.5, 0, 1}.
Color SequenceConfigItemController::HueColor(float h, float v) {
    // Wraps any hue into one turn: -0.25 becomes 0.75 and 1 becomes 0.
    h -= std::floor(h);
    const float sector = h * 6;
    // A tiny negative hue can round up to exactly 1 above, giving sector 6; the remainder brings
    // it back to case 0.
    const int i = static_cast<int>(sector) % 6;
    const float f = sector - std::floor(sector);
    const float q = v * (1 - f), t = v * f;
    switch (i) {
        case 0: return {v, t, 0, 1};
        case 1: return {q, v, 0, 1};
        case 2: return {0, v, t, 1};
        case 3: return {0, q, v, 1};
        case 4: return {t, 0, v, 1};
        default: return {v, 0, q, 1};
    }
}

// The name table is read only for programs 0 to 127; 200 would show as "Program 200". On the
// percussion channel the number selects a drum set instead, so program 0 there gives "Percussion
// Set 0 (Prog0)".
std::string SequenceConfigItemController::LeftText(const SequenceConfigProto& s) {
    const bool drums = s.channel == MIDI_PERCUSSION_CHANNEL;
    std::string name = drums ? "Percussion Set " + std::to_string(s.program)
                             : (s.program >= 0 && s.program < 128
                                    ? std::string(MidiProgramOptionFiller::names[static_cast<std::size_t>(s.program)])
                                    : "Program " + std::to_string(s.program));
    return Systemf::Format("Track {0} (Tk{0})\nChannel {1} (Ch{1})\n{3} (Prog{2})", s.track, s.channel, s.program,
                           name);
}

// Keeps pointers to both records, not copies, so a later drop-down change lands in the caller's
// entry. Everything shown is computed afresh, so call it again after any change to either record.
void SequenceConfigItemController::ApplyState(MidiSynthConfigProto& p, SequenceConfigProto& s) {
    props = &p;
    state = &s;
    leftText->text = Engine::EscapeMarkup(LeftText(s));

    MidiProgramOptionFiller::Fill(*programOverrideDropdown);
    // On a repaint enableCallback is already true, so a notifying setter would write the value
    // back and report it to the page as the player's choice.
    programOverrideDropdown->SetValueWithoutNotify(s.programOverride);

    iconText->text = s.channel == MIDI_PERCUSSION_CHANNEL ? FA_DRUM : FA_MUSIC;

    const float v = s.shouldUseInGame ? 1 : 0.2f;
    // Spreads the groups evenly round the colour wheel: group 1 of 4 gets hue 0.25. A count of
    // zero gives hue 0 instead of dividing by zero.
    auto hue = [](std::int32_t group, std::int32_t count) {
        return count > 0 ? static_cast<float>(group) / static_cast<float>(count) : 0.0f;
    };
    const Color track = HueColor(hue(s.trackGroup, p.trackGroupCount), v);
    const Color channel = HueColor(hue(s.channelGroup, p.channelGroupCount), v);
    // Only the hue is replaced; the alpha set in the constructor stays, such as 0.25 for the row's
    // frame.
    iconFrameImage->color = {track.r, track.g, track.b, iconFrameImage->color.a};
    itemFrameImage->color = {channel.r, channel.g, channel.b, itemFrameImage->color.a};
    previewStartColor = {track.r, track.g, track.b, 0};
    previewEndColor = channel;

    const char* use = s.shouldUseInGame ? "using in game" : "not using in game";
    button1Text->text = use;
    TextTranslatorTextExtension::Translate(*button1Text, use);
    muteButtonText->text = s.isMuted ? FA_VOLUME_MUTE : FA_VOLUME_UP;
    muteButtonText->color.a = s.isMuted ? 0.2f : 1;
    // An index of -1 means no solo, so every row is heard. With index 2, only the row whose
    // sequenceIndex is 2 is.
    const bool soloHeard = p.soloSequenceIndex == -1 || p.soloSequenceIndex == s.sequenceIndex;
    soloButtonText->text = soloHeard ? FA_MICROPHONE : FA_MICROPHONE_SLASH;
    soloButtonText->color.a = soloHeard ? 1 : 0.2f;

    // A row's own mute wins even when that row is the soloed one.
    shouldMute = s.isMuted || !soloHeard;
    enableCallback = true;
}

// The callbacks are optional: calling an empty std::function would throw, so a click without one
// does nothing.
void SequenceConfigItemController::OnButton1Clicked() {
    if (button1Action) button1Action();
}
void SequenceConfigItemController::OnMuteButtonClicked() {
    if (muteButtonAction) muteButtonAction();
}
void SequenceConfigItemController::OnSoloButtonClicked() {
    if (soloButtonAction) soloButtonAction();
}

void SequenceConfigItemController::OnProgramOverrideDropdownChanged(int value) {
    if (!enableCallback || state == nullptr) return;
    // Stored before the callback runs, so the page already finds the new value in the entry.
    state->programOverride = value;
    if (onProgramOverrideSelectChanged) onProgramOverrideSelectChanged(value);
}

}  // namespace Lumavell::Levels::SongSelect
