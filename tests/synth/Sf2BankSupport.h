#pragma once
// Builds small SoundFont 2 banks as bytes for the reader, voice and
// synthesizer tests: samples, instruments and presets with the generators a
// test names, written in the format's chunk order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "synth/Sf2File.h"

namespace Sf2Test {

struct GenValue {
    std::uint16_t gen = 0;
    std::int16_t amount = 0;
};
// keyRange and velRange carry two bytes.
GenValue Range(Dozud::V3::GeneratorType type, std::uint8_t lo, std::uint8_t hi);
GenValue Amount(Dozud::V3::GeneratorType type, int amount);

struct Sample {
    std::string name = "sine";
    std::vector<std::int16_t> frames;
    std::uint32_t loopStart = 0;  // relative to the sample's first frame
    std::uint32_t loopEnd = 0;
    std::uint32_t sampleRate = 44100;
    std::uint8_t originalKey = 60;
    std::int8_t correction = 0;
};

struct Zone {
    std::vector<GenValue> gens;
    // The sample (instrument zone) or instrument (preset zone) the zone plays;
    // none: a global zone. The raw number is written as given.
    std::optional<std::uint16_t> target;
    std::vector<Dozud::V3::Sf2Modulator> mods{};
};

struct Instrument {
    std::string name = "inst";
    std::vector<Zone> zones;
};

struct Preset {
    std::string name = "preset";
    std::uint16_t preset = 0;
    std::uint16_t bank = 0;
    std::vector<Zone> zones;
};

struct Bank {
    std::string name = "test bank";
    std::vector<Sample> samples;
    std::vector<Instrument> instruments;
    std::vector<Preset> presets;
    // Low bytes for 24-bit samples, one per frame written (padding included).
    std::vector<std::uint8_t> sm24;

    std::vector<std::uint8_t> Build() const;
};

// A sine of `frames` frames, `period` frames per cycle.
std::vector<std::int16_t> Sine(int frames, int period, double amplitude = 0.5);

// One preset (bank 0, program 0) over one instrument over one looped sine of
// 64 frames per cycle (689 Hz at 44 100 Hz, root key 60). The given
// generators go into the instrument zone and the preset zone.
Bank SineBank(std::vector<GenValue> instrumentGens = {}, std::vector<GenValue> presetGens = {});

std::shared_ptr<const Dozud::V3::Sf2File> Load(const Bank& bank);

// The offset of the first occurrence of a chunk id in the bytes; -1 if absent.
long FindChunk(const std::vector<std::uint8_t>& bytes, const char* id);

}  // namespace Sf2Test
