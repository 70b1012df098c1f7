#include "synth/Sf2File.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

#include "music/Bit.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Dozud::V3 {

namespace {

using Unsaf::Bit;
using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t PRESET_HEADER_SIZE = 38;
constexpr std::size_t BAG_SIZE = 4;
constexpr std::size_t MODULATOR_SIZE = 10;
constexpr std::size_t GENERATOR_SIZE = 4;
constexpr std::size_t INSTRUMENT_HEADER_SIZE = 22;
constexpr std::size_t SAMPLE_HEADER_SIZE = 46;

struct Chunk {
    std::string id;
    std::size_t start = 0;  // first byte after the size field
    std::size_t size = 0;

    std::size_t End() const { return start + size + (size & 1); }
};

// Reads a chunk header and checks that the chunk's body lies inside the file,
// so no later step sizes an allocation from a size the file cannot back. A
// list's size is only a bound for the reads inside it, which check themselves,
// so an oversized list header (seen in banks written by some editors) passes.
Chunk ReadChunk(Bytes bytes, std::size_t& pos, bool list = false) {
    const std::size_t at = pos;
    Chunk chunk;
    chunk.id = Bit::ReadStringAscii(bytes, pos, 4);
    chunk.size = Bit::ReadUInt32(bytes, pos);
    chunk.start = pos;
    if (list) {
        chunk.size = std::min(chunk.size, bytes.size() - pos);
    } else if (chunk.size > bytes.size() - pos) {
        throw std::out_of_range(Systemf::Format("SoundFont chunk '{0}' at byte {1} claims {2} bytes, but only {3} remain",
                                                chunk.id, at, chunk.size, bytes.size() - pos));
    }
    return chunk;
}

void Expect(std::string_view what, std::string_view actual, std::string_view expected) {
    if (actual != expected) {
        throw std::runtime_error(Systemf::Format("not a SoundFont 2 bank: expected '{0}' as {1}, found '{2}'", expected,
                                                 what, Sf2File::Trim(actual)));
    }
}

// A run of fixed-size records filling a chunk; a trailing partial record is
// not read, as it would belong to the next chunk.
template <class Record, class ReadOne>
std::vector<Record> ReadRecords(Bytes bytes, std::size_t& pos, std::size_t recordSize, ReadOne readOne) {
    const Chunk chunk = ReadChunk(bytes, pos);
    std::vector<Record> records;
    records.reserve(chunk.size / recordSize);
    std::size_t at = chunk.start;
    for (std::size_t i = 0; i < chunk.size / recordSize; ++i) records.push_back(readOne(at));
    pos = chunk.End();
    return records;
}

std::size_t BagGenerator(const std::vector<Sf2File::Bag>& bags, std::size_t bag, std::string_view list) {
    if (bag >= bags.size()) {
        throw std::out_of_range(
            Systemf::Format("SoundFont {0} bag {1} is past the end of the {2} bags", list, bag, bags.size()));
    }
    return bags[bag].genNdx;
}

// Walks the bags of one preset or instrument and hands each one's zone over;
// `terminal` is the generator that closes a local zone (instrument or sampleId).
template <class OnZone>
void ReadZones(const std::vector<Sf2File::Bag>& bags, const std::vector<Sf2Generator>& gens, std::size_t firstBag,
               std::size_t endBag, GeneratorType terminal, std::string_view list, OnZone onZone) {
    for (std::size_t b = firstBag; b < endBag; ++b) {
        const std::size_t first = BagGenerator(bags, b, list);
        const std::size_t end = BagGenerator(bags, b + 1, list);
        if (first >= end) continue;
        if (end > gens.size()) {
            throw std::out_of_range(Systemf::Format("SoundFont {0} bag {1} lists generators up to {2}, past the {3} there are",
                                                    list, b, end, gens.size()));
        }
        const Sf2Generator& last = gens[end - 1];
        const bool local = last.gen == static_cast<int>(terminal);
        onZone(Sf2Zone(gens, first, end), local, last.Index(), b);
    }
}

}  // namespace

Sf2File::ModulatorType Sf2File::ModulatorType::FromWord(std::uint16_t word) {
    ModulatorType t;
    t.type = static_cast<Continuity>(word >> 10);
    t.polarity = static_cast<Polarity>((word >> 9) & 1);
    t.direction = static_cast<Direction>((word >> 8) & 1);
    if (word & 0x80) {
        t.controller = static_cast<std::uint8_t>(Controller::MidiController);
        t.midiController = static_cast<std::uint8_t>(word & 0x7F);
    } else {
        t.controller = static_cast<std::uint8_t>(word & 0x7F);
    }
    return t;
}

std::string Sf2File::Trim(std::string_view str) {
    const std::size_t nul = str.find('\0');
    if (nul != std::string_view::npos) str = str.substr(0, nul);
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!str.empty() && space(str.front())) str.remove_prefix(1);
    while (!str.empty() && space(str.back())) str.remove_suffix(1);
    return std::string(str);
}

Sf2File::Sf2File(std::span<const std::uint8_t> bytes) {
    std::size_t pos = 0;
    Expect("file type", Bit::ReadStringAscii(bytes, pos, 4), "RIFF");
    Bit::ReadUInt32(bytes, pos);
    Expect("RIFF form", Bit::ReadStringAscii(bytes, pos, 4), "sfbk");

    // INFO
    const Chunk info = ReadChunk(bytes, pos, true);
    Bit::ReadStringAscii(bytes, pos, 4);
    const std::size_t infoEnd = info.End();
    while (pos < infoEnd) {
        const Chunk sub = ReadChunk(bytes, pos);
        std::string* text = nullptr;
        if (sub.id == "ifil") {
            majorVersion = Bit::ReadInt16(bytes, pos);
            minorVersion = Bit::ReadInt16(bytes, pos);
        } else if (sub.id == "isng") {
            text = &targetSoundEngine;
        } else if (sub.id == "INAM") {
            text = &name;
        } else if (sub.id == "ICRD") {
            text = &dateOfCreation;
        } else if (sub.id == "IENG") {
            text = &enginners;
        } else if (sub.id == "IPRD") {
            text = &product;
        } else if (sub.id == "ICOP") {
            text = &copyright;
        } else if (sub.id == "ICMT") {
            text = &comments;
        } else if (sub.id == "ISFT") {
            text = &tools;
        }
        if (text) *text = Trim(Bit::ReadStringAscii(bytes, pos, sub.size));
        pos = sub.End();
    }
    pos = infoEnd;

    // sdta
    const Chunk sdta = ReadChunk(bytes, pos, true);
    Bit::ReadStringAscii(bytes, pos, 4);
    if (sdta.size > 4) {
        const Chunk smpl = ReadChunk(bytes, pos);
        const std::size_t count = smpl.size / 2;
        const std::uint8_t* s16 = bytes.data() + smpl.start;
        pos = smpl.End();
        const std::uint8_t* s24 = nullptr;
        if (pos < sdta.End()) {
            Systemf::Log::Info("24bit audio");
            const Chunk sm24 = ReadChunk(bytes, pos);
            if (sm24.size == count) {
                s24 = bytes.data() + sm24.start;
            } else {
                Systemf::Log::Warning(Systemf::Format(
                    "SoundFont sm24 chunk holds {0} bytes for {1} samples; playing the 16-bit samples", sm24.size, count));
            }
        }
        data.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto sample16 = static_cast<std::int16_t>(s16[2 * i] | (s16[2 * i + 1] << 8));
            data[i] = s24 ? static_cast<float>((sample16 * 256 + s24[i]) / 8388607.0)
                          : static_cast<float>(sample16 / 32767.0);
        }
    }
    pos = sdta.End();

    // pdta
    ReadChunk(bytes, pos, true);
    Bit::ReadStringAscii(bytes, pos, 4);
    auto readName = [&](std::size_t& at) { return Trim(Bit::ReadStringAscii(bytes, at, 20)); };
    const auto phdr = ReadRecords<PresetHeader>(bytes, pos, PRESET_HEADER_SIZE, [&](std::size_t& at) {
        PresetHeader h;
        h.presetName = readName(at);
        h.preset = Bit::ReadUInt16(bytes, at);
        h.bank = Bit::ReadUInt16(bytes, at);
        h.presetBagNdx = Bit::ReadUInt16(bytes, at);
        h.library = Bit::ReadUInt32(bytes, at);
        h.genre = Bit::ReadUInt32(bytes, at);
        h.morphology = Bit::ReadUInt32(bytes, at);
        return h;
    });
    auto readBag = [&](std::size_t& at) {
        Bag b;
        b.genNdx = Bit::ReadUInt16(bytes, at);
        b.modNdx = Bit::ReadUInt16(bytes, at);
        return b;
    };
    auto readModulator = [&](std::size_t& at) {
        Modulator m;
        m.modSrc = ModulatorType::FromWord(Bit::ReadUInt16(bytes, at));
        m.modDest = static_cast<std::uint8_t>(Bit::ReadUInt16(bytes, at));
        m.modAmount = Bit::ReadInt16(bytes, at);
        m.modAmtSrc = ModulatorType::FromWord(Bit::ReadUInt16(bytes, at));
        m.modTrans = static_cast<Transform>(Bit::ReadUInt16(bytes, at));
        return m;
    };
    auto readGenerator = [&](std::size_t& at) {
        Generator g;
        g.gen = static_cast<std::uint8_t>(Bit::ReadUInt16(bytes, at));
        g.amountLo = Bit::ReadByte(bytes, at);
        g.amountHi = Bit::ReadByte(bytes, at);
        g.amount = static_cast<std::int16_t>(g.amountHi * 256 + g.amountLo);
        return g;
    };
    const auto pbag = ReadRecords<Bag>(bytes, pos, BAG_SIZE, readBag);
    ReadRecords<Modulator>(bytes, pos, MODULATOR_SIZE, readModulator);
    const auto pgen = ReadRecords<Generator>(bytes, pos, GENERATOR_SIZE, readGenerator);
    const auto inst = ReadRecords<InstrumentHeader>(bytes, pos, INSTRUMENT_HEADER_SIZE, [&](std::size_t& at) {
        InstrumentHeader h;
        h.instName = readName(at);
        h.instBagNdx = Bit::ReadUInt16(bytes, at);
        return h;
    });
    const auto ibag = ReadRecords<Bag>(bytes, pos, BAG_SIZE, readBag);
    ReadRecords<Modulator>(bytes, pos, MODULATOR_SIZE, readModulator);
    const auto igen = ReadRecords<Generator>(bytes, pos, GENERATOR_SIZE, readGenerator);
    sampleHeaders = ReadRecords<SampleHeader>(bytes, pos, SAMPLE_HEADER_SIZE, [&](std::size_t& at) {
        SampleHeader h;
        h.sampleName = readName(at);
        h.start = Bit::ReadUInt32(bytes, at);
        h.end = Bit::ReadUInt32(bytes, at);
        h.startloop = Bit::ReadUInt32(bytes, at);
        h.endloop = Bit::ReadUInt32(bytes, at);
        h.sampleRate = Bit::ReadUInt32(bytes, at);
        h.originalKey = Bit::ReadByte(bytes, at);
        h.correction = static_cast<std::int8_t>(Bit::ReadByte(bytes, at));
        h.sampleLink = Bit::ReadUInt16(bytes, at);
        h.sampleType = static_cast<SampleLink>(Bit::ReadUInt16(bytes, at));
        return h;
    });

    // A zone pointing at a sample or instrument the bank lacks cannot play;
    // dropping it keeps the rest of the bank usable.
    for (std::size_t n = 0; n + 1 < inst.size(); ++n) {
        Sf2Instrument& instrument = instruments.emplace_back();
        instrument.instName = inst[n].instName;
        ReadZones(ibag, igen, inst[n].instBagNdx, inst[n + 1].instBagNdx, GeneratorType::sampleId, "instrument",
                  [&](const Sf2Zone& zone, bool local, std::uint16_t index, std::size_t bag) {
                      if (!local) {
                          instrument.hasGlobalZone = true;
                          instrument.globalZone = zone;
                      } else if (index < sampleHeaders.size()) {
                          instrument.instrumentZones.push_back({zone, index});
                      } else {
                          Systemf::Log::Warning(Systemf::Format(
                              "SoundFont instrument '{0}' bag {1} refers to sample {2} of {3}; zone dropped",
                              instrument.instName, bag, index, sampleHeaders.size()));
                      }
                  });
    }
    for (std::size_t n = 0; n + 1 < phdr.size(); ++n) {
        Sf2Preset& preset = presets.emplace_back();
        preset.presetName = phdr[n].presetName;
        preset.preset = phdr[n].preset;
        preset.bank = phdr[n].bank;
        ReadZones(pbag, pgen, phdr[n].presetBagNdx, phdr[n + 1].presetBagNdx, GeneratorType::instrument, "preset",
                  [&](const Sf2Zone& zone, bool local, std::uint16_t index, std::size_t bag) {
                      if (!local) {
                          preset.hasGlobalZone = true;
                          preset.globalZone = zone;
                      } else if (index < instruments.size()) {
                          preset.presetZones.push_back({zone, index});
                      } else {
                          Systemf::Log::Warning(Systemf::Format(
                              "SoundFont preset '{0}' bag {1} refers to instrument {2} of {3}; zone dropped",
                              preset.presetName, bag, index, instruments.size()));
                      }
                  });
    }
    // Stable, so that of two presets with the same bank and number the one
    // first in the file is the one FindPreset returns.
    std::stable_sort(presets.begin(), presets.end(),
                     [](const Sf2Preset& a, const Sf2Preset& b) { return Sf2Preset::Compare(a, b) < 0; });

    Systemf::Log::Info(Systemf::Format("{0} instruments", instruments.size()));
    Systemf::Log::Info(Systemf::Format("{0} presets", presets.size()));
}

Sf2File Sf2File::Load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(Systemf::Format("cannot open SoundFont '{0}'", path.string()));
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        throw std::runtime_error(Systemf::Format("cannot read SoundFont '{0}'", path.string()));
    }
    try {
        return Sf2File(bytes);
    } catch (const std::exception& e) {
        throw std::runtime_error(Systemf::Format("SoundFont '{0}': {1}", path.string(), e.what()));
    }
}

int Sf2File::FindPreset(std::uint8_t bank, std::uint8_t preset) const {
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const Sf2Preset& p = presets[i];
        if (p.bank > bank || (p.bank == bank && p.preset > preset)) break;
        if (p.bank == bank && p.preset == preset) return static_cast<int>(i);
    }
    return -1;
}

Sf2Zone Sf2File::GetAppliedZone(const Sf2Zone* iGlobalZone, const Sf2Zone& iZone, const Sf2Zone* pGlobalZone,
                                const Sf2Zone& pZone) {
    Sf2Zone applied;
    applied.Default();
    if (iGlobalZone) applied.Set(*iGlobalZone);
    applied.Set(iZone);
    Sf2Zone presetPart;
    if (pGlobalZone) presetPart.Set(*pGlobalZone);
    presetPart.Set(pZone);
    applied.Add(presetPart);
    applied.Clamp();
    return applied;
}

}  // namespace Dozud::V3
