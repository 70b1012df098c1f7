/*
 * Gives the fields of a bank plain value types with defaults, so a record nobody has filled yet
 * still has defined contents. The structs that stand for whole records carry Size, the bytes the
 * record takes in the file, which is not sizeof because names become std::string. Generator keeps
 * its amount as two raw bytes and leaves the choice of signed, unsigned or split reading to the
 * caller; Sf2Zone makes that choice by generator type. SampleHeader holds a view of samples owned
 * elsewhere.
 */
#pragma once
// The records of a SoundFont 2 bank as the legacy reader keeps them, in
// file order, with the enumerations their fields are read as.

#include <cstdint>
#include <span>
#include <string>

#include "synth/legacy/midi/MidiEnums.h"

namespace Dozud::File::Sf2 {

// The values are implicit, so each position is the generator number of the format: KeyRange is 43
// and EndOper is 60. The unused and reserved entries hold places, and removing or reordering one
// would shift the numbers after it.
enum class GeneratorType : std::uint16_t {
    StartAddressOffset,
    EndAddressOffset,
    StartLoopAddressOffset,
    EndLoopAddressOffset,
    StartAddressCoarseOffset,
    ModulationLFOToPitch,
    VibratoLFOToPitch,
    ModulationEnvelopeToPitch,
    InitialFilterCutoffFrequency,
    InitialFilterQ,
    ModulationLFOToFilterCutoffFrequency,
    ModulationEnvelopeToFilterCutoffFrequency,
    EndAddressCoarseOffset,
    ModulationLFOToVolume,
    Unused1,
    ChorusEffectsSend,
    ReverbEffectsSend,
    Pan,
    Unused2,
    Unused3,
    Unused4,
    DelayModulationLFO,
    FrequencyModulationLFO,
    DelayVibratoLFO,
    FrequencyVibratoLFO,
    DelayModulationEnvelope,
    AttackModulationEnvelope,
    HoldModulationEnvelope,
    DecayModulationEnvelope,
    SustainModulationEnvelope,
    ReleaseModulationEnvelope,
    KeyNumberToModulationEnvelopeHold,
    KeyNumberToModulationEnvelopeDecay,
    DelayVolumeEnvelope,
    AttackVolumeEnvelope,
    HoldVolumeEnvelope,
    DecayVolumeEnvelope,
    SustainVolumeEnvelope,
    ReleaseVolumeEnvelope,
    KeyNumberToVolumeEnvelopeHold,
    KeyNumberToVolumeEnvelopeDecay,
    Instrument,
    Reserved1,
    KeyRange,
    VelocityRange,
    StartLoopAddressCoarseOffset,
    KeyNumber,
    Velocity,
    InitialAttenuation,
    Reserved2,
    EndLoopAddressCoarseOffset,
    CoarseTune,
    FineTune,
    SampleID,
    SampleModes,
    Reserved3,
    ScaleTuning,
    ExclusiveClass,
    OverridingRootKey,
    Unused5,
    EndOper,
};
std::string_view Name(GeneratorType type);

enum class ControllerSourceType : std::uint8_t {
    NoController = 0,
    NoteOnVelocity = 2,
    NoteOnKeyNumber = 3,
    PolyPressure = 10,
    ChannelPressure = 13,
    PitchWheel = 14,
    PitchWheelSensitivity = 16,
    Link = 127,
    // Lies above the seven-bit range 0 to 127 of the other sources, so it cannot collide with one
    // of them.
    MidiController = 128,
};
enum class SourceType : std::uint8_t { Linear = 0, Concave = 1, Convex = 2, Switch = 3 };
enum class SourcePolarityType : std::uint8_t { Unipolar = 0, Bipolar = 1 };
enum class SourceDirectionType : std::uint8_t { MinToMax = 0, MaxToMin = 1 };
enum class TransformType : std::uint16_t { Linear = 0, AbsoluteValue = 2 };
enum class SampleLinkType : std::uint16_t {
    MonoSample = 1,
    RightSample = 2,
    LeftSample = 4,
    LinkedSample = 8,
    // The four ROM values are the plain ones plus 32768: 32769 is 32768 + 1, 32776 is 32768 + 8.
    RomMonoSample = 32769,
    RomRightSample = 32770,
    RomLeftSample = 32772,
    RomLinkedSample = 32776,
};
// Names the four values two bits can hold, which is what Sf2Zone::SampleMode masks the stored word
// down to.
enum class Sf2SampleMode : std::uint16_t { NoLoop = 0, LoopContinuous = 1, Unsed = 2, LoopSustain = 3 };

struct ModulatorType {
    ModulatorType() = default;
    explicit ModulatorType(std::uint16_t w);

    SourceType Type = SourceType::Linear;
    SourcePolarityType Polarity = SourcePolarityType::Unipolar;
    SourceDirectionType Direction = SourceDirectionType::MinToMax;
    ControllerSourceType Source = ControllerSourceType::NoController;
    MidiControllerType MidiSource = MidiControllerType::BankSelect;  // when Source is MidiController
};

struct PresetHeader {
    // Bytes in the file: a 20-byte name, three 16-bit fields and three 32-bit fields, 20 + 6 + 12
    // = 38.
    static constexpr int Size = 38;
    std::string PresetName;
    std::uint16_t Preset = 0, Bank = 0, PresetBagIndex = 0;
    std::uint32_t Library = 0, Genre = 0, Morphology = 0;
};

struct Bag {
    static constexpr int Size = 4;
    std::uint16_t GenNdx = 0, ModNdx = 0;
    std::string ToString() const;
};

struct Modulator {
    static constexpr int Size = 10;
    ModulatorType ModSrc;
    GeneratorType ModDest = GeneratorType::StartAddressOffset;
    std::int16_t ModAmount = 0;
    ModulatorType ModAmtSrc;
    TransformType ModTrans = TransformType::Linear;
};

struct Generator {
    static constexpr int Size = 4;
    GeneratorType Gen = GeneratorType::StartAddressOffset;
    // Kept apart because range generators store two values here: a KeyRange of 36 and 59 covers
    // keys 36 to 59.
    std::uint8_t AmoutLo = 0, AmoutHi = 0;

    // Signed reading of the two bytes: Hi 0xFF and Lo 0x9C join to 0xFF9C, which is -100 here and
    // 65436 from AmoutWord.
    std::int16_t AmoutShort() const { return static_cast<std::int16_t>(AmoutHi << 8 | AmoutLo); }
    std::uint16_t AmoutWord() const { return static_cast<std::uint16_t>(AmoutHi << 8 | AmoutLo); }
    std::string ToString() const;
};

struct InstrumentHeader {
    static constexpr int Size = 22;
    std::string InstName;
    std::uint16_t InstBagNdx = 0;
    std::string ToString() const;
};

struct SampleHeader {
    // A 20-byte name, five 32-bit fields, two single bytes and two 16-bit fields: 20 + 20 + 2 + 4
    // = 46.
    static constexpr int Size = 46;
    std::string SampleName;
    std::uint32_t Start = 0, End = 0, Startloop = 0, Endloop = 0, SampleRate = 0;
    std::uint8_t OriginalKey = 0;
    std::int8_t Correction = 0;
    std::uint16_t SampleLink = 0;
    SampleLinkType SampleLinkType_ = SampleLinkType::MonoSample;
    // The End - Start + 1 values of the bank's pool from Start, filled by
    // compiling; a view of the pool rather than a copy, so a large bank is
    // held once.
    std::span<const double> Samples;
    int Scale = 1;
};

}  // namespace Dozud::File::Sf2
