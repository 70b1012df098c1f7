/*
 * Answers questions about one zone from its generator list, turning raw amounts into offsets,
 * decibels and hertz. The queries end in GetGenerator and fall back to a default when the zone
 * lacks the generator; they do not look at an instrument's global zone.
 */
#include "synth/legacy/file/Sf2Zone.h"

#include <cmath>
#include <stdexcept>

namespace Dozud::File::Sf2 {

// The first match wins if a type occurs twice. The pointer goes into Generators, so it is invalid
// once that vector reallocates.
const Generator* Sf2Zone::GetGenerator(GeneratorType type) const {
    for (const auto& g : Generators)
        if (g.Gen == type) return &g;
    return nullptr;
}

int Sf2Zone::GetShort(GeneratorType type, int defult) const {
    const Generator* g = GetGenerator(type);
    return g ? g->AmoutShort() : defult;
}
int Sf2Zone::GetWord(GeneratorType type, int defult) const {
    const Generator* g = GetGenerator(type);
    return g ? g->AmoutWord() : defult;
}
int Sf2Zone::GetLo(GeneratorType type, int defult) const {
    const Generator* g = GetGenerator(type);
    return g ? g->AmoutLo : defult;
}
int Sf2Zone::GetHi(GeneratorType type, int defult) const {
    const Generator* g = GetGenerator(type);
    return g ? g->AmoutHi : defult;
}

int Sf2Zone::GetAddressOffset(std::string_view name) const {
    GeneratorType fine, coarse;
    if (name == "Start") {
        fine = GeneratorType::StartAddressOffset;
        coarse = GeneratorType::StartAddressCoarseOffset;
    } else if (name == "End") {
        fine = GeneratorType::EndAddressOffset;
        coarse = GeneratorType::EndAddressCoarseOffset;
    } else if (name == "StartLoop") {
        fine = GeneratorType::StartLoopAddressOffset;
        coarse = GeneratorType::StartLoopAddressCoarseOffset;
    } else if (name == "EndLoop") {
        fine = GeneratorType::EndLoopAddressOffset;
        coarse = GeneratorType::EndLoopAddressCoarseOffset;
    } else {
        throw std::invalid_argument("no address offset is named " + std::string(name));
    }
    // A coarse step is 32768 frames: coarse -1 with fine 100 gives 100 - 32768 = -32668.
    return GetShort(fine, 0) + GetShort(coarse, 0) * 32768;
}

Sf2SampleMode Sf2Zone::SampleMode() const {
    // Only the low two bits count, so a stored 7 reads as 3, LoopSustain.
    return static_cast<Sf2SampleMode>(GetWord(GeneratorType::SampleModes, 0) & 3);
}

double Sf2Zone::Attenuation() const { return GetShort(GeneratorType::InitialAttenuation, 0) / 10.0; }

double Sf2Zone::CutoffFrequency() const {
    // The amount is in cents, 1200 to the octave, above 8.176 Hz: 6900 gives about 440 Hz, and the
    // default 13500 about 19.9 kHz.
    return std::pow(2.0, GetShort(GeneratorType::InitialFilterCutoffFrequency, 13500) / 1200.0) * 8.176;
}

}  // namespace Dozud::File::Sf2
