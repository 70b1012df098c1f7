#pragma once
// A SoundFont 2 bank: presets, instruments and their zones, and every sample
// converted once to floats so that voices read them by index with no
// conversion at play time. Each zone keeps its modulators as stored; the
// standard sound model applies them (Sf2Modulator), the as-designed one
// ignores them.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "synth/Sf2Modulator.h"
#include "synth/Sf2Zone.h"

namespace Dozud::V3 {

struct Sf2Instrument;
class Sf2Source;

struct Sf2PresetZone {
    Sf2Zone zone;
    int instrument = 0;  // index into Sf2File::instruments
    std::vector<Sf2Modulator> mods;
};

struct Sf2Preset {
    std::string presetName;
    int preset = 0;
    int bank = 0;
    bool hasGlobalZone = false;
    Sf2Zone globalZone;
    std::vector<Sf2Modulator> globalMods;  // a global zone's modulators, even one without generators
    std::vector<Sf2PresetZone> presetZones;

    const Sf2Zone* GlobalZone() const { return hasGlobalZone ? &globalZone : nullptr; }
    // Orders by bank, then by preset number.
    static int Compare(const Sf2Preset& a, const Sf2Preset& b) {
        return a.bank != b.bank ? a.bank - b.bank : a.preset - b.preset;
    }
};

struct Sf2InstrumentZone {
    Sf2Zone zone;
    int sampleHeader = 0;  // index into Sf2File::sampleHeaders
    std::vector<Sf2Modulator> mods;
};

struct Sf2Instrument {
    std::string instName;
    bool hasGlobalZone = false;
    Sf2Zone globalZone;
    std::vector<Sf2Modulator> globalMods;
    std::vector<Sf2InstrumentZone> instrumentZones;

    const Sf2Zone* GlobalZone() const { return hasGlobalZone ? &globalZone : nullptr; }
};

class Sf2File {
public:
    enum class SampleLink : std::uint16_t {
        MonoSample = 1,
        RightSample = 2,
        LeftSample = 4,
        LinkedSample = 8,
        RomMonoSample = 32769,
        RomRightSample = 32770,
        RomLeftSample = 32772,
        RomLinkedSample = 32776,
    };
    enum class Transform : std::uint16_t { Linear = 0, AbsoluteValue = 2 };
    enum class Continuity : std::uint8_t { Linear = 0, Concave = 1, Convex = 2, Switch = 3 };
    enum class Polarity : std::uint8_t { Unipolar = 0, Bipolar = 1 };
    enum class Direction : std::uint8_t { MinToMax = 0, MaxToMin = 1 };
    enum class Controller : std::uint8_t {
        NoController = 0,
        NoteOnVelocity = 2,
        NoteOnKeyNumber = 3,
        PolyPressure = 10,
        ChannelPressure = 13,
        PitchWheel = 14,
        PitchWheelSensitivity = 16,
        Link = 127,
        MidiController = 128,
    };

    struct ModulatorType {
        Continuity type = Continuity::Linear;
        Polarity polarity = Polarity::Unipolar;
        Direction direction = Direction::MinToMax;
        std::uint8_t controller = 0;  // a Controller value; MidiController when the word's bit 7 is set
        std::uint8_t midiController = 0;

        static ModulatorType FromWord(std::uint16_t word);
    };

    struct PresetHeader {
        std::string presetName;
        std::uint16_t preset = 0;
        std::uint16_t bank = 0;
        std::uint16_t presetBagNdx = 0;
        std::uint32_t library = 0;
        std::uint32_t genre = 0;
        std::uint32_t morphology = 0;
    };

    struct Bag {
        std::uint16_t genNdx = 0;
        std::uint16_t modNdx = 0;
    };

    // The record as stored: source words decode with ModulatorType::FromWord.
    using Modulator = Sf2Modulator;

    using Generator = Sf2Generator;

    struct InstrumentHeader {
        std::string instName;
        std::uint16_t instBagNdx = 0;
    };

    struct SampleHeader {
        std::string sampleName;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        std::uint32_t startloop = 0;
        std::uint32_t endloop = 0;
        std::uint32_t sampleRate = 0;
        std::uint8_t originalKey = 0;
        std::int8_t correction = 0;
        std::uint16_t sampleLink = 0;
        SampleLink sampleType = SampleLink::MonoSample;
    };

    std::int16_t majorVersion = 0;
    std::int16_t minorVersion = 0;
    std::string targetSoundEngine;
    std::string name;
    std::string dateOfCreation;
    std::string enginners;
    std::string product;
    std::string copyright;
    std::string comments;
    std::string tools;
    std::vector<float> data;
    std::vector<SampleHeader> sampleHeaders;
    std::vector<Sf2Preset> presets;
    std::vector<Sf2Instrument> instruments;

    // Reads a whole bank. Malformed input throws std::out_of_range or
    // std::runtime_error with a message naming the chunk or record at fault.
    explicit Sf2File(std::span<const std::uint8_t> bytes);
    explicit Sf2File(Sf2Source& source);
    // Reads the file at path, decoding the samples from the file a block at a
    // time (never a second whole copy of the bank in memory); errors name the path.
    static Sf2File Load(const std::filesystem::path& path);

    // Index into presets of the first preset with this bank and number, or -1.
    int FindPreset(std::uint8_t bank, std::uint8_t preset) const;

    // The zone that governs one note: instrument defaults, global and local
    // zone, plus the preset's global and local zone added on top, clamped.
    static Sf2Zone GetAppliedZone(const Sf2Zone* iGlobalZone, const Sf2Zone& iZone, const Sf2Zone* pGlobalZone,
                                  const Sf2Zone& pZone);

    // Cuts at the first NUL, then removes leading and trailing white space.
    static std::string Trim(std::string_view str);

private:
    // One step per list of the file: INFO, sdta, pdta.
    void Read(Sf2Source& source);
};

}  // namespace Dozud::V3
