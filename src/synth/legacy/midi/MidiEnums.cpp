/*
 * Turns MIDI numbers into the text used when events are printed. Three overloads of Name switch
 * over the enumerations, while ProgramName and PercussionName index constant tables by program
 * number and key. They share one contract: a value without a name yields an empty view, not an
 * exception, and NameOrNumber in the header turns that into the decimal number. The views point at
 * string literals, so callers may keep them without owning anything. There is no mutable state, so
 * calls may come in any order.
 */
#include "synth/legacy/midi/MidiEnums.h"

#include <array>

namespace Dozud {

// Expects a type with the channel bits already masked off, as MidiEvent::Type yields it. A raw
// status byte would miss: 0x93 is 147, which no case has, while 0x93 & 0xF0 is 144 and gives
// "NoteOn".
std::string_view Name(MidiEventType type) {
    // There is no default label, so a compiler that checks enum switches can report a member added
    // to the header but not named here.
    switch (type) {
        case MidiEventType::NoteOff: return "NoteOff";
        case MidiEventType::NoteOn: return "NoteOn";
        case MidiEventType::Aftertouch: return "Aftertouch";
        case MidiEventType::Controller: return "Controller";
        case MidiEventType::ProgramChange: return "ProgramChange";
        case MidiEventType::ChannelAftertouch: return "ChannelAftertouch";
        case MidiEventType::PitchBend: return "PitchBend";
    }
    // Reached for values outside the enumeration, which a cast from a byte can produce. A default
    // MidiEvent has status 0, so its type prints as "0" through NameOrNumber.
    return {};
}

// The type byte comes from the file unchecked, so any value from 0 to 255 can arrive. 81 gives
// "Tempo"; 10 has no member and gets the empty view, which MetaEvent::ToString prints as "10".
std::string_view Name(MetaEventType type) {
    switch (type) {
        case MetaEventType::SequenceNumber: return "SequenceNumber";
        case MetaEventType::Text: return "Text";
        case MetaEventType::Copyright: return "Copyright";
        case MetaEventType::SequenceOrTrackName: return "SequenceOrTrackName";
        case MetaEventType::InstrumentName: return "InstrumentName";
        case MetaEventType::Lyric: return "Lyric";
        case MetaEventType::Marker: return "Marker";
        case MetaEventType::CuePoint: return "CuePoint";
        // Names the meta event of type 8, unrelated to the function ProgramName below, which names
        // instruments.
        case MetaEventType::ProgramName: return "ProgramName";
        case MetaEventType::DeviceName: return "DeviceName";
        case MetaEventType::MidiChannelPrefix: return "MidiChannelPrefix";
        case MetaEventType::MidiPort: return "MidiPort";
        case MetaEventType::EndOfTrack: return "EndOfTrack";
        case MetaEventType::Tempo: return "Tempo";
        case MetaEventType::SmpteOffset: return "SmpteOffset";
        case MetaEventType::TimeSignature: return "TimeSignature";
        case MetaEventType::KeySignature: return "KeySignature";
        case MetaEventType::SequencerSpecificEvent: return "SequencerSpecificEvent";
    }
    // An empty view marks an unnamed type, not an error; MetaEvent::ToString still shows such an
    // event's bytes in its Data part.
    return {};
}

// The enumeration has gaps, such as 3, 9 and 32 to 63, and a file may still use those controllers.
// An event with controller 3 therefore prints "Controller=3", while controller 7 prints
// "Controller=MainVolume".
std::string_view Name(MidiControllerType type) {
    using C = MidiControllerType;
    // A new controller needs its member in the header and a case here; without the case it can
    // still compile, but it prints as a number.
    switch (type) {
        case C::BankSelect: return "BankSelect";
        case C::Modulation: return "Modulation";
        case C::BreathController: return "BreathController";
        case C::FootController: return "FootController";
        case C::PortamentoTime: return "PortamentoTime";
        case C::DataEntryMSB: return "DataEntryMSB";
        case C::MainVolume: return "MainVolume";
        case C::Balance: return "Balance";
        case C::Pan: return "Pan";
        case C::ExpressionController: return "ExpressionController";
        case C::EffectControl1: return "EffectControl1";
        case C::EffectConrtol2: return "EffectConrtol2";
        case C::GeneralPurposeController1: return "GeneralPurposeController1";
        case C::GeneralPurposeController2: return "GeneralPurposeController2";
        case C::GeneralPurposeController3: return "GeneralPurposeController3";
        case C::GeneralPurposeController4: return "GeneralPurposeController4";
        case C::Sustain: return "Sustain";
        case C::Portamento: return "Portamento";
        case C::Sostenuto: return "Sostenuto";
        case C::SoftPedal: return "SoftPedal";
        case C::LegatoFootswitch: return "LegatoFootswitch";
        case C::Hold2: return "Hold2";
        case C::SoundController1: return "SoundController1";
        case C::SoundController2: return "SoundController2";
        case C::SoundController3: return "SoundController3";
        case C::SoundController4: return "SoundController4";
        case C::SoundController5: return "SoundController5";
        case C::SoundController6: return "SoundController6";
        case C::SoundController7: return "SoundController7";
        case C::SoundController8: return "SoundController8";
        case C::SoundController9: return "SoundController9";
        case C::SoundController10: return "SoundController10";
        case C::GeneralPurposeController5: return "GeneralPurposeController5";
        case C::GeneralPurposeController6: return "GeneralPurposeController6";
        case C::GeneralPurposeController7: return "GeneralPurposeController7";
        case C::GeneralPurposeController8: return "GeneralPurposeController8";
        case C::PortamentoControl: return "PortamentoControl";
        case C::Effects1Depth: return "Effects1Depth";
        case C::Effects2Depth: return "Effects2Depth";
        case C::Effects3Depth: return "Effects3Depth";
        case C::Effects4Depth: return "Effects4Depth";
        case C::Effects5Depth: return "Effects5Depth";
        case C::DataIncrement: return "DataIncrement";
        case C::DataDecrement: return "DataDecrement";
        case C::NonRegisteredParameterLSB: return "NonRegisteredParameterLSB";
        case C::NonRegisteredParameterMSB: return "NonRegisteredParameterMSB";
        case C::RegisteredParameterLSB: return "RegisteredParameterLSB";
        case C::RegisteredParameterMSB: return "RegisteredParameterMSB";
        // From here on, 120 to 127 are the MIDI channel mode messages. They share the controller
        // status byte, so they are named by the same switch.
        case C::AllSoundOff: return "AllSoundOff";
        case C::ResetAllControllers: return "ResetAllControllers";
        case C::LocalControl: return "LocalControl";
        case C::AllNotesOff: return "AllNotesOff";
        case C::OmniModeOff: return "OmniModeOff";
        case C::OmniModeOn: return "OmniModeOn";
        case C::MonoModeOn: return "MonoModeOn";
        case C::PolyModeOn: return "PolyModeOn";
    }
    return {};
}

namespace {
// Position carries the meaning: the index is the program number counted from 0, so entry 0 is
// "AcousticGrand", entry 40 "Violin" and entry 127 "Gunshot". Inserting, removing or reordering a
// line shifts other names. One line too many fails to compile, but one too few compiles and leaves
// an empty view at the end.
constexpr std::array<std::string_view, 128> kPrograms = {
    "AcousticGrand",
    "BrightAcoustic",
    "ElectricGrand",
    "HonkyTonk",
    "ElectricPiano1",
    "ElectricPiano2",
    "Harpsichord",
    "Clav",
    "Celesta",
    "Glockenspiel",
    "MusicBox",
    "Vibraphone",
    "Marimba",
    "Xylophone",
    "TubularBells",
    "Dulcimer",
    "DrawbarOrgan",
    "PercussiveOrgan",
    "RockOrgan",
    "ChurchOrgan",
    "ReedOrgan",
    "Accoridan",
    "Harmonica",
    "TangoAccordian",
    "NylonAcousticGuitar",
    "SteelAcousticGuitar",
    "JazzElectricGuitar",
    "CleanElectricGuitar",
    "MutedElectricGuitar",
    "OverdrivenGuitar",
    "DistortionGuitar",
    "GuitarHarmonics",
    "AcousticBass",
    "FingerElectricBass",
    "PickElectricBass",
    "FretlessBass",
    "SlapBass1",
    "SlapBass2",
    "SynthBass1",
    "SynthBass2",
    "Violin",
    "Viola",
    "Cello",
    "Contrabass",
    "TremoloStrings",
    "PizzicatoStrings",
    "OrchestralStrings",
    "Timpani",
    "StringEnsemble1",
    "StringEnsemble2",
    "SynthStrings1",
    "SynthStrings2",
    "ChoirAahs",
    "VoiceOohs",
    "SynthVoice",
    "OrchestraHit",
    "Trumpet",
    "Trombone",
    "Tuba",
    "MutedTrumpet",
    "FrenchHorn",
    "BrassSection",
    "SynthBrass1",
    "SynthBrass2",
    "SopranoSax",
    "AltoSax",
    "TenorSax",
    "BaritoneSax",
    "Oboe",
    "EnglishHorn",
    "Bassoon",
    "Clarinet",
    "Piccolo",
    "Flute",
    "Recorder",
    "PanFlute",
    "BlownBottle",
    "Skakuhachi",
    "Whistle",
    "Ocarina",
    "SquareLead",
    "SawtoothLead",
    "CalliopeLead",
    "ChiffLead",
    "CharangLead",
    "VoiceLead",
    "FifthsLead",
    "BaseLead",
    "NewAgePad",
    "WarmPad",
    "PolysynthPad",
    "ChoirPad",
    "BowedPad",
    "MetallicPad",
    "HaloPad",
    "SweepPad",
    "Rain",
    "Soundtrack",
    "Crystal",
    "Atmosphere",
    "Brightness",
    "Goblin",
    "Echos",
    "SciFi",
    "Sitar",
    "Banjo",
    "Shamisen",
    "Koto",
    "Kalimba",
    "Bagpipe",
    "Fiddle",
    "Shanai",
    "TinkleBell",
    "Agogo",
    "SteelDrums",
    "Woodblock",
    "TaikoDrum",
    "MelodicTom",
    "SynthDrum",
    "ReverseCymbal",
    "GuitarFretNoise",
    "BreathNoise",
    "Seashore",
    "BirdTweet",
    "TelephoneRing",
    "Helicopter",
    "Applause",
    "Gunshot",
};
// Key of the first entry in kPercussion. The two must change together: 47 entries starting at 35
// end at key 81.
constexpr int kFirstPercussion = 35;
// The index is the key minus kFirstPercussion, read row by row: key 38 is entry 3,
// "AcousticSnare", and key 42 is entry 7, "ClosedHiHat", which opens the second row. The rows of
// seven are layout only.
constexpr std::array<std::string_view, 47> kPercussion = {
    "BassDrum",     "BassDrum1",    "SideStick",   "AcousticSnare", "HandClap",     "ElectricSnare", "LowFloorTom",
    "ClosedHiHat",  "HighFloorTom", "PedalHiHat",  "LowTom",        "OpenHiHat",    "LowMidTom",     "HiMidTom",
    "CrashCymbal1", "HighTom",      "RideCymbal",  "ChineseCymbal", "RideBell",     "Tambourine",    "SplashCymbal",
    "Cowbell",      "CrashCymbal2", "Vibraslap",   "RideCymbal2",   "HiBongo",      "LowBongo",      "MuteHiConga",
    "OpenHiConga",  "LowConga",     "HighTimbale", "LowTimbale",    "HighAgogo",    "LowAgogo",      "Cabasa",
    "Maracas",      "ShortWhistle", "LongWhistle", "ShortGuiro",    "LongGuiro",    "Claves",        "HiWoodBlock",
    "LowWoodBlock", "MuteCuica",    "OpenCuica",   "MuteTriangle",  "OpenTriangle",
};
}  // namespace

// Not an overload of Name, because MidiProgramType and MidiPercussionType are aliases of one byte
// type and overloads could not tell them apart. Taking an int keeps large numbers from wrapping:
// 256 gives the empty view, not program 0.
std::string_view ProgramName(int program) {
    // Both bounds are tested before indexing, as operator[] need not check. The cast keeps the
    // comparison between signed values.
    return program >= 0 && program < static_cast<int>(kPrograms.size()) ? kPrograms[program] : std::string_view{};
}

// Shifts the key to a table index before testing it: 35 becomes 0 and 81 becomes 46, while 34 and
// 82 become -1 and 47 and are turned away.
std::string_view PercussionName(int key) {
    int i = key - kFirstPercussion;
    return i >= 0 && i < static_cast<int>(kPercussion.size()) ? kPercussion[i] : std::string_view{};
}

}  // namespace Dozud
