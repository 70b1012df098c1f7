#pragma once
// A zone of a SoundFont preset or instrument: key and velocity ranges and one
// value per generator. Zones of the four levels that govern a note combine
// into one applied zone (Sf2File::GetAppliedZone).

#include <array>
#include <cstdint>
#include <span>

namespace Dozud::V3 {

// Generator numbers of the SoundFont 2 format, under the format's names.
enum class GeneratorType : std::uint8_t {
    startAddrsOffset = 0,
    endAddrsOffset = 1,
    startloopAddrsOffset = 2,
    endloopAddrsOffset = 3,
    startAddrsCoarseOffset = 4,
    modLfoToPitch = 5,
    vibLfoToPitch = 6,
    modEnvToPitch = 7,
    initialFilterFc = 8,
    initialFilterQ = 9,
    modLfoToFilterFc = 10,
    modEnvToFilterFc = 11,
    endAddrsCoarseOffset = 12,
    modLfoToVolume = 13,
    unused1 = 14,
    chorusEffectsSend = 15,
    reverbEffectsSend = 16,
    pan = 17,
    unused2 = 18,
    unused3 = 19,
    unused4 = 20,
    delayModLfo = 21,
    freqModLfo = 22,
    delayVibLfo = 23,
    freqVibLfo = 24,
    delayModEnv = 25,
    attackModEnv = 26,
    holdModEnv = 27,
    decayModEnv = 28,
    sustainModEnv = 29,
    releaseModEnv = 30,
    keynumToModEnvHold = 31,
    keynumToModEnvDecay = 32,
    delayVolEnv = 33,
    attackVolEnv = 34,
    holdVolEnv = 35,
    decayVolEnv = 36,
    sustainVolEnv = 37,
    releaseVolEnv = 38,
    keynumToVolEnvHold = 39,
    keynumToVolEnvDecay = 40,
    instrument = 41,
    reserved1 = 42,
    keyRange = 43,
    velRange = 44,
    startloopAddrsCoarseOffset = 45,
    keynum = 46,
    velocity = 47,
    initialAttenuation = 48,
    reserved2 = 49,
    endloopAddrsCoarseOffset = 50,
    coarseTune = 51,
    fineTune = 52,
    sampleId = 53,
    sampleModes = 54,
    reserved3 = 55,
    scaleTuning = 56,
    exclusiveClass = 57,
    overridingRootKey = 58,
    end = 59,
};

enum class SampleMode : std::int16_t { noLoop = 0, contLoop = 1, contLoopRelease = 3 };

// One generator record as stored in pgen and igen (4 bytes).
struct Sf2Generator {
    std::uint8_t gen = 0;  // the 16-bit number, kept in 8 bits
    std::uint8_t amountLo = 0;
    std::uint8_t amountHi = 0;
    std::int16_t amount = 0;  // amountHi * 256 + amountLo

    // The amount read as an unsigned index (sampleId, instrument).
    std::uint16_t Index() const { return static_cast<std::uint16_t>(amountHi * 256 + amountLo); }
};

struct Gen {
    bool flag = false;  // the value came from a zone
    std::int16_t value = 0;
};

struct Sf2Zone {
    static constexpr int GEN_COUNT = 59;

    std::uint8_t noteLo = 0;
    std::uint8_t noteHi = 127;
    std::uint8_t velocityLo = 0;
    std::uint8_t velocityHi = 127;
    std::array<Gen, GEN_COUNT> gens{};

    Sf2Zone() = default;
    // Applies generators[start, end); numbers of 59 and above are not part of
    // the format this reader knows and are ignored.
    Sf2Zone(std::span<const Sf2Generator> generators, std::size_t start, std::size_t end);

    std::int16_t Value(GeneratorType type) const { return gens[static_cast<int>(type)].value; }
    std::int16_t Value(int gen) const { return gens[gen].value; }

    void Set(const Sf2Generator& g);
    void Set(const Sf2Zone& z);
    void Add(const Sf2Zone& z);
    bool Contains(int note, int velocity) const {
        return noteLo <= note && note <= noteHi && velocityLo <= velocity && velocity <= velocityHi;
    }
    void Default();
    void Clamp();
    void Clamp(GeneratorType type, int min, int max);
    // The range Clamp() limits a generator to; false for a generator it
    // leaves alone (offsets, indexes, sample modes).
    static bool Range(int gen, int& min, int& max);
};

}  // namespace Dozud::V3
