/*
 * Decodes packed modulator source words and turns bank records into readable text. Generator names
 * come from a table indexed by the enum's numeric value, and the text output falls back to the
 * number when there is no name.
 */
#include "synth/legacy/file/Sf2Records.h"

#include <array>

namespace Dozud::File::Sf2 {

namespace {
// The position is the generator number, for example 17 for Pan. The unused and reserved entries
// hold their places; removing one would shift the names of all that follow.
constexpr std::array<std::string_view, 61> kGenerators = {
    "StartAddressOffset",
    "EndAddressOffset",
    "StartLoopAddressOffset",
    "EndLoopAddressOffset",
    "StartAddressCoarseOffset",
    "ModulationLFOToPitch",
    "VibratoLFOToPitch",
    "ModulationEnvelopeToPitch",
    "InitialFilterCutoffFrequency",
    "InitialFilterQ",
    "ModulationLFOToFilterCutoffFrequency",
    "ModulationEnvelopeToFilterCutoffFrequency",
    "EndAddressCoarseOffset",
    "ModulationLFOToVolume",
    "Unused1",
    "ChorusEffectsSend",
    "ReverbEffectsSend",
    "Pan",
    "Unused2",
    "Unused3",
    "Unused4",
    "DelayModulationLFO",
    "FrequencyModulationLFO",
    "DelayVibratoLFO",
    "FrequencyVibratoLFO",
    "DelayModulationEnvelope",
    "AttackModulationEnvelope",
    "HoldModulationEnvelope",
    "DecayModulationEnvelope",
    "SustainModulationEnvelope",
    "ReleaseModulationEnvelope",
    "KeyNumberToModulationEnvelopeHold",
    "KeyNumberToModulationEnvelopeDecay",
    "DelayVolumeEnvelope",
    "AttackVolumeEnvelope",
    "HoldVolumeEnvelope",
    "DecayVolumeEnvelope",
    "SustainVolumeEnvelope",
    "ReleaseVolumeEnvelope",
    "KeyNumberToVolumeEnvelopeHold",
    "KeyNumberToVolumeEnvelopeDecay",
    "Instrument",
    "Reserved1",
    "KeyRange",
    "VelocityRange",
    "StartLoopAddressCoarseOffset",
    "KeyNumber",
    "Velocity",
    "InitialAttenuation",
    "Reserved2",
    "EndLoopAddressCoarseOffset",
    "CoarseTune",
    "FineTune",
    "SampleID",
    "SampleModes",
    "Reserved3",
    "ScaleTuning",
    "ExclusiveClass",
    "OverridingRootKey",
    "Unused5",
    "EndOper",
};

// A number from a file may lie outside the table, so 61 is printed as "61" instead of an empty
// name.
std::string GenText(GeneratorType g) {
    auto name = Name(g);
    return name.empty() ? std::to_string(static_cast<int>(g)) : std::string(name);
}
}  // namespace

// Returns an empty view for a value beyond the table. The names are string literals, so the view
// stays valid.
std::string_view Name(GeneratorType type) {
    auto i = static_cast<std::size_t>(type);
    return i < kGenerators.size() ? kGenerators[i] : std::string_view{};
}

// The top six bits hold the type, bit 9 the polarity, bit 8 the direction and the low seven bits
// the source. The word 0x0502 gives type 1, polarity 0, direction 1 and source 2.
ModulatorType::ModulatorType(std::uint16_t w)
    : Type(static_cast<SourceType>(w >> 10)),
      Polarity(static_cast<SourcePolarityType>((w >> 9) & 1)),
      Direction(static_cast<SourceDirectionType>((w >> 8) & 1)) {
    // Bit 7 selects how the low seven bits are read: 0x81 means MIDI controller 1, while 0x01 is
    // entry 1 of ControllerSourceType. MidiSource is assigned in the first case only.
    if (w & 0x80) {
        Source = ControllerSourceType::MidiController;
        MidiSource = static_cast<MidiControllerType>(w & 0x7F);
    } else {
        Source = static_cast<ControllerSourceType>(w & 0x7F);
    }
}

std::string Bag::ToString() const {
    return "[Bag: GenNdx=" + std::to_string(GenNdx) + ", ModNdx=" + std::to_string(ModNdx) + "]";
}

// The amount is printed in each of its readings, because the text does not pick one by generator
// type.
std::string Generator::ToString() const {
    return "[Generator: Gen=" + GenText(Gen) + ", AmoutLo=" + std::to_string(AmoutLo) +
           ", AmoutHi=" + std::to_string(AmoutHi) + ", AmoutShort=" + std::to_string(AmoutShort()) +
           ", AmoutWord=" + std::to_string(AmoutWord()) + "]";
}

std::string InstrumentHeader::ToString() const {
    return "[InstrumentHeader: InstName=" + InstName + ", InstBagNdx=" + std::to_string(InstBagNdx) + "]";
}

}  // namespace Dozud::File::Sf2
