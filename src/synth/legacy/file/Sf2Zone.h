#pragma once
// Instruments and their zones as the legacy reader compiles them, with the
// zone's generator queries.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "synth/legacy/file/Sf2Records.h"

namespace Dozud::File::Sf2 {

class Sf2Zone {
public:
    std::vector<Generator> Generators;
    std::vector<Modulator> Modulators;  // not filled by the reader

    const Generator* GetGenerator(GeneratorType type) const;
    bool HasGenerator(GeneratorType type) const { return GetGenerator(type) != nullptr; }
    int GetShort(GeneratorType type, int defult) const;
    int GetWord(GeneratorType type, int defult) const;
    int GetLo(GeneratorType type, int defult) const;
    int GetHi(GeneratorType type, int defult) const;
    int LoKey() const { return GetLo(GeneratorType::KeyRange, 0); }
    int HiKey() const { return GetHi(GeneratorType::KeyRange, 127); }
    int LoVel() const { return GetLo(GeneratorType::VelocityRange, 0); }
    int HiVel() const { return GetHi(GeneratorType::VelocityRange, 127); }
    // "Start", "End", "StartLoop" or "EndLoop": fine + coarse × 32768 frames.
    // Both are signed, as the file format defines them, so a zone can move a
    // sample's end or loop back; an unknown name throws.
    int GetAddressOffset(std::string_view name) const;
    int StartOffset() const { return GetAddressOffset("Start"); }
    int EndOffset() const { return GetAddressOffset("End"); }
    int StartLoopOffset() const { return GetAddressOffset("StartLoop"); }
    int EndLoopOffset() const { return GetAddressOffset("EndLoop"); }
    Sf2SampleMode SampleMode() const;
    double Attenuation() const;      // decibels
    double CutoffFrequency() const;  // hertz
};

class Sf2Instrument {
public:
    std::string Name;
    std::vector<Sf2Zone> Zones;
    // The zone whose generators the others take where they have none; none
    // when the instrument has no global zone.
    std::optional<Sf2Zone> GlobalZone;
};

class Sf2Preset : public Sf2Instrument {};

}  // namespace Dozud::File::Sf2
