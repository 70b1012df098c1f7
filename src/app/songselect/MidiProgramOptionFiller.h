#pragma once
// The program choices of a drop-down: the 128 instruments of the General MIDI
// Level 1 sound set, in program order, spelled as that list spells them.

#include <array>
#include <string_view>

#include "engine/Dropdown.h"

namespace Lumavell::Levels::SongSelect {

class MidiProgramOptionFiller {
public:
    static const std::array<std::string_view, 128> names;

    explicit MidiProgramOptionFiller(Engine::Dropdown& dropdown) : dropdown(&dropdown) {}

    // Replaces the drop-down's options by the 128 names; its value stays
    // where it was (clamped), without a change notice.
    void Fill();
    static void Fill(Engine::Dropdown& dropdown);

    Engine::Dropdown* dropdown;
};

}  // namespace Lumavell::Levels::SongSelect
