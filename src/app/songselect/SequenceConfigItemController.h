#pragma once
// One row of the synth configuration page: a note sequence's track, channel
// and instrument, whether the player plays it, mute and solo, a program
// override drop-down and the strip of its upcoming notes. The row shows the
// configuration it is given; what its buttons change is the page's business
// (the four callbacks).

#include <cstdint>
#include <functional>
#include <memory>

#include "app/songselect/PreviewTrack.h"
#include "engine/Dropdown.h"
#include "engine/Node.h"
#include "gameplay/MidiSynthConfig.h"

namespace Lumavell::Levels::SongSelect {

// Glyphs of the icon font (UTF-8).
inline constexpr const char* FA_MUSIC = "\xEF\x80\x81";             // U+F001
inline constexpr const char* FA_DRUM = "\xEF\x95\xA9";              // U+F569
inline constexpr const char* FA_VOLUME_MUTE = "\xEF\x9A\xA9";       // U+F6A9
inline constexpr const char* FA_VOLUME_UP = "\xEF\x80\xA8";         // U+F028
inline constexpr const char* FA_MICROPHONE = "\xEF\x84\xB0";        // U+F130
inline constexpr const char* FA_MICROPHONE_SLASH = "\xEF\x84\xB1";  // U+F131

class SequenceConfigItemController {
public:
    using MidiSynthConfigProto = Storage::Protos::Json::V1::MidiSynthConfigProto;
    using SequenceConfigProto = Storage::Protos::Json::V1::SequenceConfigProto;

    static constexpr int MIDI_PERCUSSION_CHANNEL = 9;
    static constexpr float ITEM_HEIGHT = 132;

    // Builds the row's nodes as a child "Item" of `container`; the strip
    // holds twelve pitch classes of `noteHeight`.
    SequenceConfigItemController(Engine::Node& container, float previewTrackWidth, float noteHeight);
    SequenceConfigItemController(const SequenceConfigItemController&) = delete;
    SequenceConfigItemController& operator=(const SequenceConfigItemController&) = delete;

    // Shows `state` (an entry of `props`, which both must outlive the next
    // ApplyState): texts, icons, colours and the drop-down's choice.
    void ApplyState(MidiSynthConfigProto& props, SequenceConfigProto& state);

    void OnButton1Clicked();
    void OnMuteButtonClicked();
    void OnSoloButtonClicked();
    void OnProgramOverrideDropdownChanged(int value);

    // "Track {0} (Tk{0})\nChannel {1} (Ch{1})\n{3} (Prog{2})" for an entry.
    static std::string LeftText(const SequenceConfigProto& state);
    // A fully saturated colour of hue h (0-1, wrapping) and brightness v.
    static Engine::Color HueColor(float h, float v);

    Engine::Node* node = nullptr;
    Engine::Text* leftText = nullptr;
    Engine::Text* iconText = nullptr;
    Engine::Image* iconFrameImage = nullptr;
    Engine::Image* itemFrameImage = nullptr;
    Engine::Text* button1Text = nullptr;
    Engine::Text* muteButtonText = nullptr;
    Engine::Text* soloButtonText = nullptr;
    Engine::Node* previewRect = nullptr;
    Engine::Text* previewText = nullptr;
    Engine::Dropdown* programOverrideDropdown = nullptr;

    std::function<void()> button1Action;
    std::function<void()> muteButtonAction;
    std::function<void()> soloButtonAction;
    std::function<void(int)> onProgramOverrideSelectChanged;

    PreviewTrack previewTrack;
    MidiSynthConfigProto* props = nullptr;
    SequenceConfigProto* state = nullptr;
    Engine::Color previewStartColor = Engine::Color::Clear();
    Engine::Color previewEndColor = Engine::Color::White();
    bool shouldMute = false;
    bool enableCallback = false;
};

}  // namespace Lumavell::Levels::SongSelect
