#pragma once
// The MIDI enumerations of the legacy layer. Each has a name lookup that
// answers an empty view for values no member has, so text forms can fall back
// to the number.

#include <cstdint>
#include <string>
#include <string_view>

namespace Dozud {

enum class MidiEventType : std::uint8_t {
    NoteOff = 128,
    NoteOn = 144,
    Aftertouch = 160,
    Controller = 176,
    ProgramChange = 192,
    ChannelAftertouch = 208,
    PitchBend = 224,
};

enum class MetaEventType : std::uint8_t {
    SequenceNumber = 0,
    Text = 1,
    Copyright = 2,
    SequenceOrTrackName = 3,
    InstrumentName = 4,
    Lyric = 5,
    Marker = 6,
    CuePoint = 7,
    ProgramName = 8,
    DeviceName = 9,
    MidiChannelPrefix = 32,
    MidiPort = 33,
    EndOfTrack = 47,
    Tempo = 81,
    SmpteOffset = 84,
    TimeSignature = 88,
    KeySignature = 89,
    SequencerSpecificEvent = 127,
};

// Bit n stands for channel n.
using MidiChannel = std::uint16_t;
namespace MidiChannels {
inline constexpr MidiChannel None = 0;
inline constexpr MidiChannel All = 0xFFFF;
constexpr MidiChannel Of(int channel) { return static_cast<MidiChannel>(1u << (channel & 15)); }
}  // namespace MidiChannels

// Bit n stands for track n. Sixty-four bits, so files with more than 31
// tracks do not fold their tracks onto each other.
using MidiTrack = std::uint64_t;
namespace MidiTracks {
inline constexpr MidiTrack None = 0;
inline constexpr MidiTrack All = ~MidiTrack{0};
constexpr MidiTrack Of(int track) { return MidiTrack{1} << (track & 63); }
}  // namespace MidiTracks

enum class MidiControllerType : std::uint8_t {
    BankSelect = 0,
    Modulation = 1,
    BreathController = 2,
    FootController = 4,
    PortamentoTime = 5,
    DataEntryMSB = 6,
    MainVolume = 7,
    Balance = 8,
    Pan = 10,
    ExpressionController = 11,
    EffectControl1 = 12,
    EffectConrtol2 = 13,
    GeneralPurposeController1 = 16,
    GeneralPurposeController2 = 17,
    GeneralPurposeController3 = 18,
    GeneralPurposeController4 = 19,
    Sustain = 64,
    Portamento = 65,
    Sostenuto = 66,
    SoftPedal = 67,
    LegatoFootswitch = 68,
    Hold2 = 69,
    SoundController1 = 70,
    SoundController2 = 71,
    SoundController3 = 72,
    SoundController4 = 73,
    SoundController5 = 74,
    SoundController6 = 75,
    SoundController7 = 76,
    SoundController8 = 77,
    SoundController9 = 78,
    SoundController10 = 79,
    GeneralPurposeController5 = 80,
    GeneralPurposeController6 = 81,
    GeneralPurposeController7 = 82,
    GeneralPurposeController8 = 83,
    PortamentoControl = 84,
    Effects1Depth = 91,
    Effects2Depth = 92,
    Effects3Depth = 93,
    Effects4Depth = 94,
    Effects5Depth = 95,
    DataIncrement = 96,
    DataDecrement = 97,
    NonRegisteredParameterLSB = 98,
    NonRegisteredParameterMSB = 99,
    RegisteredParameterLSB = 100,
    RegisteredParameterMSB = 101,
    AllSoundOff = 120,
    ResetAllControllers = 121,
    LocalControl = 122,
    AllNotesOff = 123,
    OmniModeOff = 124,
    OmniModeOn = 125,
    MonoModeOn = 126,
    PolyModeOn = 127,
};

// The 128 General MIDI programs, 0 to 127; names by ProgramName.
using MidiProgramType = std::uint8_t;
// The General MIDI percussion keys 35 to 81; names by PercussionName.
using MidiPercussionType = std::uint8_t;

std::string_view Name(MidiEventType type);
std::string_view Name(MetaEventType type);
std::string_view Name(MidiControllerType type);
std::string_view ProgramName(int program);
std::string_view PercussionName(int key);

// A member's name, or the number when no member has the value.
template <typename Enum>
std::string NameOrNumber(Enum value) {
    auto name = Name(value);
    return name.empty() ? std::to_string(static_cast<int>(value)) : std::string(name);
}

}  // namespace Dozud
