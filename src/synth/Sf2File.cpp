/*
 * Loads a SoundFont 2 bank into memory and answers look-ups on it. The constructors and Load all
 * end in Read, which takes three lists in file order, finding each from the end of the one before:
 * texts and version, samples, then the preset and instrument records. ReadHydra unpacks those
 * records into flat tables that point at each other by index, and BuildInstruments and
 * BuildPresets turn the index ranges into zones. Damage to the structure throws and ends the load,
 * while a zone with a dangling reference or a bad modulator range costs only itself and a logged
 * warning.
 */
#include "synth/Sf2File.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "music/Bit.h"
#include "synth/Sf2Source.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Dozud::V3 {

namespace {

using Unsaf::Bit;
using Bytes = std::span<const std::uint8_t>;

// Record sizes in the file, not sizeof the structs. Each must equal what its reader consumes,
// because ReadRecords uses the size only to count records and lets the reader move the position. A
// preset header is 20 bytes of name, three 16-bit and three 32-bit fields: 20 + 6 + 12 = 38.
constexpr std::size_t PRESET_HEADER_SIZE = 38;
constexpr std::size_t BAG_SIZE = 4;
constexpr std::size_t MODULATOR_SIZE = 10;
constexpr std::size_t GENERATOR_SIZE = 4;
constexpr std::size_t INSTRUMENT_HEADER_SIZE = 22;
constexpr std::size_t SAMPLE_HEADER_SIZE = 46;

// A RIFF chunk's header and place, without its body. Offsets count from the start of the file, so
// code working on a list's bytes subtracts that list's base.
struct Chunk {
    std::string id;
    std::size_t start = 0;  // first byte after the size field, counted from the start of the file
    std::size_t size = 0;

    // RIFF pads an odd-sized body with one byte that its size leaves out: a body of 5 bytes at 20
    // ends at 26. Stepping by size alone would read the next header one byte early.
    std::size_t End() const { return start + size + (size & 1); }
};

// `at` is where the chunk's header starts, while `remain` counts the bytes after that header, so
// it compares directly with the claimed size.
[[noreturn]] void ThrowOversized(const Chunk& chunk, std::size_t at, std::size_t remain) {
    throw std::out_of_range(Systemf::Format("SoundFont chunk '{0}' at byte {1} claims {2} bytes, but only {3} remain",
                                            chunk.id, at, chunk.size, remain));
}

// A list's size is only a bound for the reads inside it, which check
// themselves, so an oversized list header (seen in banks written by some
// editors) is cut to the file's end.
Chunk ReadListHeader(Sf2Source& source, std::size_t pos) {
    // Twelve bytes take in the id, the size and the list's type word. The size counts the type
    // word, so `start` points at it, and the readers of a list's contents begin 4 bytes further
    // on.
    const std::vector<std::uint8_t> header = source.ReadBytes(pos, 12);
    std::size_t at = 0;
    Chunk chunk;
    chunk.id = Bit::ReadStringAscii(header, at, 4);
    chunk.size = Bit::ReadUInt32(header, at);
    chunk.start = pos + 8;
    chunk.size = std::min(chunk.size, source.Size() - chunk.start);
    return chunk;
}

// Reads a chunk header inside a list's bytes (`base` is where they start in
// the file) and checks that the chunk's body lies inside them, so no later
// step sizes an allocation from a size the file cannot back.
Chunk ReadChunk(Bytes bytes, std::size_t& pos, std::size_t base) {
    // Kept for the error message, as the reads below move `pos` on to the body.
    const std::size_t at = pos;
    Chunk chunk;
    chunk.id = Bit::ReadStringAscii(bytes, pos, 4);
    chunk.size = Bit::ReadUInt32(bytes, pos);
    chunk.start = base + pos;
    // The size is held against what is left, not `pos` plus size against the total: with a 32-bit
    // size_t that sum could wrap and let a huge size through.
    if (chunk.size > bytes.size() - pos) ThrowOversized(chunk, base + at, bytes.size() - pos);
    return chunk;
}

// The same for a chunk read straight from the source, checked against the file.
Chunk ReadChunk(Sf2Source& source, std::size_t pos) {
    const std::vector<std::uint8_t> header = source.ReadBytes(pos, 8);
    std::size_t at = 0;
    Chunk chunk;
    chunk.id = Bit::ReadStringAscii(header, at, 4);
    chunk.size = Bit::ReadUInt32(header, at);
    chunk.start = pos + 8;
    if (chunk.size > source.Size() - chunk.start) ThrowOversized(chunk, pos, source.Size() - chunk.start);
    return chunk;
}

// The comparison is on the raw characters; only the copy for the message is trimmed, which cuts it
// at the first NUL.
void Expect(std::string_view what, std::string_view actual, std::string_view expected) {
    if (actual != expected) {
        throw std::runtime_error(Systemf::Format("not a SoundFont 2 bank: expected '{0}' as {1}, found '{2}'", expected,
                                                 what, Sf2File::Trim(actual)));
    }
}

// The INFO list's bytes (its type word first): version and texts.
void ReadInfo(Sf2File& file, Bytes list, std::size_t base) {
    std::size_t pos = 4;
    while (pos < list.size()) {
        const Chunk sub = ReadChunk(list, pos, base);
        // Stays null for the version chunk and for ids not listed here, whose bodies are then
        // stepped over.
        std::string* text = nullptr;
        if (sub.id == "ifil") {
            file.majorVersion = Bit::ReadInt16(list, pos);
            file.minorVersion = Bit::ReadInt16(list, pos);
        } else if (sub.id == "isng") {
            text = &file.targetSoundEngine;
        } else if (sub.id == "INAM") {
            text = &file.name;
        } else if (sub.id == "ICRD") {
            text = &file.dateOfCreation;
        } else if (sub.id == "IENG") {
            text = &file.enginners;
        } else if (sub.id == "IPRD") {
            text = &file.product;
        } else if (sub.id == "ICOP") {
            text = &file.copyright;
        } else if (sub.id == "ICMT") {
            text = &file.comments;
        } else if (sub.id == "ISFT") {
            text = &file.tools;
        }
        if (text) *text = Sf2File::Trim(Bit::ReadStringAscii(list, pos, sub.size));
        // Taken from the header, not from where reading stopped, so unread bodies and the pad byte
        // are passed alike. After an odd-sized last chunk this may be one past the list, which
        // ends the loop.
        pos = sub.End() - base;
    }
}

// Samples are decoded a block at a time straight from the source, so the
// only whole copy of them in memory is the float array.
constexpr std::size_t SAMPLE_BLOCK = 1 << 15;

void ReadSamples(Sf2File& file, Sf2Source& source, const Chunk& sdta) {
    // Nothing beyond the type word: the bank has no samples and `data` is left as it was.
    if (sdta.size <= 4) return;
    const Chunk smpl = ReadChunk(source, sdta.start + 4);
    const std::size_t count = smpl.size / 2;
    std::size_t sm24Start = 0;
    bool has24 = false;
    // Whatever follows smpl within the list is read as sm24, which adds the low 8 bits, one byte
    // per sample. With any other size the bytes could not be paired with the samples, so the
    // 16-bit data is played alone.
    if (smpl.End() < sdta.End()) {
        Systemf::Log::Info("24bit audio");
        const Chunk sm24 = ReadChunk(source, smpl.End());
        if (sm24.size == count) {
            has24 = true;
            sm24Start = sm24.start;
        } else {
            Systemf::Log::Warning(Systemf::Format(
                "SoundFont sm24 chunk holds {0} bytes for {1} samples; playing the 16-bit samples", sm24.size, count));
        }
    }
    // ReadChunk has checked the size behind `count` against the source, so this array takes at
    // most twice the file's length: four bytes for each two-byte sample.
    file.data.assign(count, 0.0f);
    std::vector<std::uint8_t> s16(2 * SAMPLE_BLOCK);
    std::vector<std::uint8_t> s24(has24 ? SAMPLE_BLOCK : 0);
    for (std::size_t first = 0; first < count; first += SAMPLE_BLOCK) {
        // The last block may be short: 40000 samples are read as 32768 and then 7232.
        const std::size_t n = std::min(SAMPLE_BLOCK, count - first);
        source.Read(smpl.start + 2 * first, std::span(s16).first(2 * n));
        // One byte per sample here, so the offset is `first` and not twice that.
        if (has24) source.Read(sm24Start + first, std::span(s24).first(n));
        float* out = file.data.data() + first;
        for (std::size_t i = 0; i < n; ++i) {
            // Put together from bytes, low one first, so the result does not depend on the host's
            // byte order. The cast brings in the sign: bytes 00 80 give 32768, which becomes
            // -32768.
            const auto sample16 = static_cast<std::int16_t>(s16[2 * i] | (s16[2 * i + 1] << 8));
            // The low byte is added unsigned, as the 16-bit part carries the sign: -1 with low
            // byte 255 is -256 + 255 = -1. Both divisors map the largest positive value to 1.0
            // (32767 * 256 + 255 = 8388607), so the most negative one lands just below -1.
            out[i] = has24 ? static_cast<float>((sample16 * 256 + s24[i]) / 8388607.0)
                           : static_cast<float>(sample16 / 32767.0);
        }
    }
}

// A run of fixed-size records filling a chunk; a trailing partial record is
// not read, as it would belong to the next chunk.
template <class Record, class ReadOne>
std::vector<Record> ReadRecords(Bytes bytes, std::size_t& pos, std::size_t base, std::size_t recordSize,
                                ReadOne readOne) {
    const Chunk chunk = ReadChunk(bytes, pos, base);
    std::vector<Record> records;
    records.reserve(chunk.size / recordSize);
    // From a file offset back to an index into `bytes`; `readOne` moves it on by one record per
    // call.
    std::size_t at = chunk.start - base;
    for (std::size_t i = 0; i < chunk.size / recordSize; ++i) records.push_back(readOne(at));
    // From the chunk's end, not from `at`, so a partial record and the pad byte are skipped before
    // the next list's header.
    pos = chunk.End() - base;
    return records;
}

// First generator of a bag. A missing bag ends the load, unlike a bad modulator range, since
// without it there is no telling which generators a zone owns.
std::size_t BagGenerator(const std::vector<Sf2File::Bag>& bags, std::size_t bag, std::string_view list) {
    if (bag >= bags.size()) {
        throw std::out_of_range(
            Systemf::Format("SoundFont {0} bag {1} is past the end of the {2} bags", list, bag, bags.size()));
    }
    return bags[bag].genNdx;
}

// The modulators of bag b, or none when its range is damaged (an index past
// the list, or running backwards): a bank's modulators only shade its sound,
// so a damaged list costs them and not the bank. Counts the damaged ones.
std::span<const Sf2Modulator> BagModulators(const std::vector<Sf2File::Bag>& bags,
                                            const std::vector<Sf2Modulator>& mods, std::size_t b,
                                            std::size_t& damaged) {
    // ReadZones asks BagGenerator for bag b + 1 first, which throws when it is missing, so from
    // there this test does not fire.
    if (b + 1 >= bags.size()) return {};
    const std::size_t first = bags[b].modNdx;
    const std::size_t end = bags[b + 1].modNdx;
    // An empty range is not damage, even at an index past the list, so it is tested before the
    // bounds.
    if (first == end) return {};
    if (first > end || end > mods.size()) {
        ++damaged;
        return {};
    }
    return std::span(mods).subspan(first, end - first);
}

// Walks the bags of one preset or instrument and hands each one's zone over;
// `terminal` is the generator that closes a local zone (instrument or sampleId).
// A bag with modulators but no generators is a global zone of modulators only.
template <class OnZone>
void ReadZones(const std::vector<Sf2File::Bag>& bags, const std::vector<Sf2Generator>& gens,
               const std::vector<Sf2Modulator>& mods, std::size_t firstBag, std::size_t endBag, GeneratorType terminal,
               std::string_view list, std::size_t& damagedMods, OnZone onZone) {
    for (std::size_t b = firstBag; b < endBag; ++b) {
        // A bag stores only where its generators start; they end where the next bag's start. With
        // starts 0, 3 and 7, bag 0 owns generators 0 to 2 and bag 1 owns 3 to 6, so the last zone
        // needs a closing bag after it.
        const std::size_t first = BagGenerator(bags, b, list);
        const std::size_t end = BagGenerator(bags, b + 1, list);
        const std::span<const Sf2Modulator> zoneMods = BagModulators(bags, mods, b, damagedMods);
        // No generators, or a range running backwards. The callback then gets a null zone with
        // `local` false, so it must test the pointer before using it.
        if (first >= end) {
            if (!zoneMods.empty()) onZone(nullptr, zoneMods, false, 0, b);
            continue;
        }
        if (end > gens.size()) {
            throw std::out_of_range(Systemf::Format(
                "SoundFont {0} bag {1} lists generators up to {2}, past the {3} there are", list, b, end, gens.size()));
        }
        // The closing generator comes last in a local zone, and its amount is the index of the
        // sample or instrument. The index is passed for global zones too, where it means nothing;
        // the callbacks look at it only when `local` is set.
        const Sf2Generator& last = gens[end - 1];
        const bool local = last.gen == static_cast<int>(terminal);
        const Sf2Zone zone(gens, first, end);
        onZone(&zone, zoneMods, local, last.Index(), b);
    }
}

// One line for a whole list, however many bags are damaged, so that a badly broken bank does not
// flood the log.
void WarnDamagedModulators(std::size_t damaged, std::string_view list) {
    if (damaged == 0) return;
    Systemf::Log::Warning(Systemf::Format(
        "SoundFont {0} bags: {1} list modulators outside the {0} modulator list; their modulators are skipped", list,
        damaged));
}

// The nine record lists of the pdta list, in the order the file holds them.
struct Hydra {
    // Scratch tables, needed only until the presets are built. The ninth list, the sample headers,
    // is not among them: ReadHydra puts it straight into the Sf2File, which keeps it.
    std::vector<Sf2File::PresetHeader> phdr;
    std::vector<Sf2File::Bag> pbag;
    std::vector<Sf2Modulator> pmod;
    std::vector<Sf2Generator> pgen;
    std::vector<Sf2File::InstrumentHeader> inst;
    std::vector<Sf2File::Bag> ibag;
    std::vector<Sf2Modulator> imod;
    std::vector<Sf2Generator> igen;
};

// This and the record readers below take the fields in file order. Each read moves `at`, so
// swapping two lines would swap or shift the values.
Sf2File::Bag ReadBag(Bytes bytes, std::size_t& at) {
    Sf2File::Bag b;
    b.genNdx = Bit::ReadUInt16(bytes, at);
    b.modNdx = Bit::ReadUInt16(bytes, at);
    return b;
}

Sf2Modulator ReadModulator(Bytes bytes, std::size_t& at) {
    Sf2Modulator m;
    m.src = Bit::ReadUInt16(bytes, at);
    m.dest = Bit::ReadUInt16(bytes, at);
    m.amount = Bit::ReadInt16(bytes, at);
    m.amtSrc = Bit::ReadUInt16(bytes, at);
    m.trans = Bit::ReadUInt16(bytes, at);
    return m;
}

Sf2Generator ReadGenerator(Bytes bytes, std::size_t& at) {
    Sf2Generator g;
    g.gen = static_cast<std::uint8_t>(Bit::ReadUInt16(bytes, at));
    g.amountLo = Bit::ReadByte(bytes, at);
    g.amountHi = Bit::ReadByte(bytes, at);
    // The amount is kept both as two bytes and as one signed number, because range generators such
    // as key range hold a low and a high byte while others hold a single value. Low 0x9C with high
    // 0xFF is 65436, or -100 as a signed word.
    g.amount = static_cast<std::int16_t>(g.amountHi * 256 + g.amountLo);
    return g;
}

// The name field takes 20 bytes however short the name is; Trim drops what follows the first NUL.
std::string ReadName(Bytes bytes, std::size_t& at) { return Sf2File::Trim(Bit::ReadStringAscii(bytes, at, 20)); }

// Tells the lists apart by their order alone, each ReadRecords call starting where the last one
// left `pos`. The calls must therefore stay in this order, and a list that is not wanted would
// still have to be read.
Hydra ReadHydra(Sf2File& file, Bytes list, std::size_t base) {
    using File = Sf2File;
    std::size_t pos = 4;
    Hydra h;
    auto bag = [&](std::size_t& at) { return ReadBag(list, at); };
    auto gen = [&](std::size_t& at) { return ReadGenerator(list, at); };
    auto mod = [&](std::size_t& at) { return ReadModulator(list, at); };
    h.phdr = ReadRecords<File::PresetHeader>(list, pos, base, PRESET_HEADER_SIZE, [&](std::size_t& at) {
        File::PresetHeader r;
        r.presetName = ReadName(list, at);
        r.preset = Bit::ReadUInt16(list, at);
        r.bank = Bit::ReadUInt16(list, at);
        r.presetBagNdx = Bit::ReadUInt16(list, at);
        r.library = Bit::ReadUInt32(list, at);
        r.genre = Bit::ReadUInt32(list, at);
        r.morphology = Bit::ReadUInt32(list, at);
        return r;
    });
    h.pbag = ReadRecords<File::Bag>(list, pos, base, BAG_SIZE, bag);
    h.pmod = ReadRecords<Sf2Modulator>(list, pos, base, MODULATOR_SIZE, mod);
    h.pgen = ReadRecords<Sf2Generator>(list, pos, base, GENERATOR_SIZE, gen);
    h.inst = ReadRecords<File::InstrumentHeader>(list, pos, base, INSTRUMENT_HEADER_SIZE, [&](std::size_t& at) {
        File::InstrumentHeader r;
        r.instName = ReadName(list, at);
        r.instBagNdx = Bit::ReadUInt16(list, at);
        return r;
    });
    h.ibag = ReadRecords<File::Bag>(list, pos, base, BAG_SIZE, bag);
    h.imod = ReadRecords<Sf2Modulator>(list, pos, base, MODULATOR_SIZE, mod);
    h.igen = ReadRecords<Sf2Generator>(list, pos, base, GENERATOR_SIZE, gen);
    file.sampleHeaders = ReadRecords<File::SampleHeader>(list, pos, base, SAMPLE_HEADER_SIZE, [&](std::size_t& at) {
        File::SampleHeader r;
        r.sampleName = ReadName(list, at);
        r.start = Bit::ReadUInt32(list, at);
        r.end = Bit::ReadUInt32(list, at);
        r.startloop = Bit::ReadUInt32(list, at);
        r.endloop = Bit::ReadUInt32(list, at);
        r.sampleRate = Bit::ReadUInt32(list, at);
        r.originalKey = Bit::ReadByte(list, at);
        // A signed byte in the file: 0xFB is -5, not 251.
        r.correction = static_cast<std::int8_t>(Bit::ReadByte(list, at));
        r.sampleLink = Bit::ReadUInt16(list, at);
        r.sampleType = static_cast<File::SampleLink>(Bit::ReadUInt16(list, at));
        return r;
    });
    return h;
}

// A zone pointing at a sample or instrument the bank lacks cannot play;
// dropping it keeps the rest of the bank usable.
void BuildInstruments(Sf2File& file, const Hydra& h) {
    std::size_t damaged = 0;
    // The last header is a terminator whose bag index closes the instrument before it. Written as
    // n + 1 < size, because size - 1 would wrap on an empty list.
    for (std::size_t n = 0; n + 1 < h.inst.size(); ++n) {
        // Added even if no zone survives, so that an instrument's place here equals its header's
        // index, which is what preset zones refer to.
        Sf2Instrument& instrument = file.instruments.emplace_back();
        instrument.instName = h.inst[n].instName;
        ReadZones(h.ibag, h.igen, h.imod, h.inst[n].instBagNdx, h.inst[n + 1].instBagNdx, GeneratorType::sampleId,
                  "instrument", damaged,
                  [&](const Sf2Zone* zone, std::span<const Sf2Modulator> mods, bool local, std::uint16_t index,
                      std::size_t bag) {
                      if (!local) {
                          // A bag of modulators only comes with a null zone: its modulators are
                          // stored, and the global generators stay as they are.
                          if (zone) {
                              instrument.hasGlobalZone = true;
                              instrument.globalZone = *zone;
                          }
                          instrument.globalMods.assign(mods.begin(), mods.end());
                      } else if (index < file.sampleHeaders.size()) {
                          instrument.instrumentZones.push_back(
                              {*zone, index, std::vector<Sf2Modulator>(mods.begin(), mods.end())});
                      } else {
                          Systemf::Log::Warning(Systemf::Format(
                              "SoundFont instrument '{0}' bag {1} refers to sample {2} of {3}; zone dropped",
                              instrument.instName, bag, index, file.sampleHeaders.size()));
                      }
                  });
    }
    WarnDamagedModulators(damaged, "instrument");
}

// Mirrors BuildInstruments one level up, with zones naming instruments in place of samples. It
// must run after it, since an index is checked against the instruments built so far, and with none
// built each local zone would be dropped.
void BuildPresets(Sf2File& file, const Hydra& h) {
    std::size_t damaged = 0;
    for (std::size_t n = 0; n + 1 < h.phdr.size(); ++n) {
        Sf2Preset& preset = file.presets.emplace_back();
        preset.presetName = h.phdr[n].presetName;
        preset.preset = h.phdr[n].preset;
        preset.bank = h.phdr[n].bank;
        ReadZones(
            h.pbag, h.pgen, h.pmod, h.phdr[n].presetBagNdx, h.phdr[n + 1].presetBagNdx, GeneratorType::instrument,
            "preset", damaged,
            [&](const Sf2Zone* zone, std::span<const Sf2Modulator> mods, bool local, std::uint16_t index,
                std::size_t bag) {
                if (!local) {
                    if (zone) {
                        preset.hasGlobalZone = true;
                        preset.globalZone = *zone;
                    }
                    preset.globalMods.assign(mods.begin(), mods.end());
                } else if (index < file.instruments.size()) {
                    preset.presetZones.push_back({*zone, index, std::vector<Sf2Modulator>(mods.begin(), mods.end())});
                } else {
                    Systemf::Log::Warning(
                        Systemf::Format("SoundFont preset '{0}' bag {1} refers to instrument {2} of {3}; zone dropped",
                                        preset.presetName, bag, index, file.instruments.size()));
                }
            });
    }
    WarnDamagedModulators(damaged, "preset");
    // Stable, so that of two presets with the same bank and number the one
    // first in the file is the one FindPreset returns.
    std::stable_sort(file.presets.begin(), file.presets.end(),
                     [](const Sf2Preset& a, const Sf2Preset& b) { return Sf2Preset::Compare(a, b) < 0; });
}

// The pdta list's bytes (its type word first).
void ReadPdta(Sf2File& file, Bytes list, std::size_t base) {
    // The modulator spans handed to the builders' callbacks point into this local, so they are
    // copied into the zones before it goes away.
    const Hydra hydra = ReadHydra(file, list, base);
    BuildInstruments(file, hydra);
    BuildPresets(file, hydra);
}

}  // namespace

// Unpacks a modulator source word: bits 10 to 15 are the curve, bit 9 the polarity, bit 8 the
// direction, bit 7 tells a MIDI controller from a general one, and the low 7 bits are its number.
// 0x0502 gives curve 1, polarity 0, direction 1, general controller 2; 0x00DB gives MIDI
// controller 91.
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

// Cuts at the first NUL before stripping white space, so that blanks standing before the NUL go as
// well: "Piano ", a NUL and leftover bytes become "Piano". Text of nothing but blanks comes back
// empty.
std::string Sf2File::Trim(std::string_view str) {
    const std::size_t nul = str.find('\0');
    if (nul != std::string_view::npos) str = str.substr(0, nul);
    // std::isspace is undefined for negative values, which a plain char above 0x7F can be; hence
    // the cast.
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!str.empty() && space(str.front())) str.remove_prefix(1);
    while (!str.empty() && space(str.back())) str.remove_suffix(1);
    return std::string(str);
}

// The source may be a local because Read keeps no reference to it: what the bank needs later has
// been decoded into its own members.
Sf2File::Sf2File(std::span<const std::uint8_t> bytes) {
    Sf2SpanSource source(bytes);
    Read(source);
}

Sf2File::Sf2File(Sf2Source& source) { Read(source); }

void Sf2File::Read(Sf2Source& source) {
    std::size_t pos = 0;
    const std::vector<std::uint8_t> riff = source.ReadBytes(pos, 12);
    std::size_t at = 0;
    Expect("file type", Bit::ReadStringAscii(riff, at, 4), "RIFF");
    // Read only to move `at` over the RIFF size to the form type.
    Bit::ReadUInt32(riff, at);
    Expect("RIFF form", Bit::ReadStringAscii(riff, at, 4), "sfbk");
    pos = 12;

    const Chunk info = ReadListHeader(source, pos);
    // This list and pdta are small enough to take whole; the sample list is handed on as a header
    // so that ReadSamples can fetch it in blocks.
    ReadInfo(*this, source.ReadBytes(info.start, info.size), info.start);
    pos = info.End();

    const Chunk sdta = ReadListHeader(source, pos);
    ReadSamples(*this, source, sdta);
    pos = sdta.End();

    const Chunk pdta = ReadListHeader(source, pos);
    ReadPdta(*this, source.ReadBytes(pdta.start, pdta.size), pdta.start);

    Systemf::Log::Info(Systemf::Format("{0} instruments", instruments.size()));
    Systemf::Log::Info(Systemf::Format("{0} presets", presets.size()));
}

// The source is opened inside the try, so a failure to open names the path just as a damaged bank
// does. Standard exceptions of any type leave as std::runtime_error, including the
// std::out_of_range thrown for bad sizes and indices.
Sf2File Sf2File::Load(const std::filesystem::path& path) {
    try {
        Sf2FileSource source(path);
        return Sf2File(source);
    } catch (const std::exception& e) {
        throw std::runtime_error(Systemf::Format("SoundFont '{0}': {1}", path.string(), e.what()));
    }
}

// Returns an index into the sorted `presets`, not the file's order, or -1. The early stop relies
// on the sort at the end of BuildPresets: looking for bank 0 preset 5 among presets 4 and 6, it
// gives up at 6.
int Sf2File::FindPreset(std::uint8_t bank, std::uint8_t preset) const {
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const Sf2Preset& p = presets[i];
        if (p.bank > bank || (p.bank == bank && p.preset > preset)) break;
        if (p.bank == bank && p.preset == preset) return static_cast<int>(i);
    }
    return -1;
}

// Combines the four zones behind a note by the SoundFont rules: within a level the local zone
// overrides the global one, and the preset level is then added to the instrument level. With 100
// global and 50 local in the instrument, and 20 global and 30 local in the preset, the result is
// 50 + 30 = 80. Either global zone may be null.
Sf2Zone Sf2File::GetAppliedZone(const Sf2Zone* iGlobalZone, const Sf2Zone& iZone, const Sf2Zone* pGlobalZone,
                                const Sf2Zone& pZone) {
    Sf2Zone applied;
    applied.Default();
    if (iGlobalZone) applied.Set(*iGlobalZone);
    applied.Set(iZone);
    // Merged apart from `applied`, as setting the preset's values there would replace the
    // instrument's. Default is not called on it, since the defaults would then be added a second
    // time.
    Sf2Zone presetPart;
    if (pGlobalZone) presetPart.Set(*pGlobalZone);
    presetPart.Set(pZone);
    applied.Add(presetPart);
    // Clamped only after the sum: two parts that are each in range can add up to a value outside
    // it.
    applied.Clamp();
    return applied;
}

}  // namespace Dozud::V3
