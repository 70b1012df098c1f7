/*
 * Turns a bank described in plain structs into the bytes of a RIFF file of type sfbk. Build
 * appends everything in order to one Writer, opening nested chunks with Begin and closing them
 * innermost first with End. Records refer to one another by running index: a header names its
 * first bag, a bag its first generator and modulator, so the loops that count and the loops that
 * write must walk the zones in the same order. Targets and sm24 lengths are written unchecked,
 * which lets a test produce broken references.
 */
#include "Sf2BankSupport.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace Sf2Test {

using Dozud::V3::GeneratorType;

namespace {

// Multi-byte numbers are appended low byte first, as RIFF requires. Chunk positions are kept as
// offsets because appending may move the vector's storage.
class Writer {
public:
    std::vector<std::uint8_t> bytes;

    // Copies exactly four characters without a terminator, so the id must have at least four.
    void Id(const char* id) { bytes.insert(bytes.end(), id, id + 4); }
    void U8(std::uint8_t v) { bytes.push_back(v); }
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    // A fixed-width field: longer text is cut, shorter text is filled with zeros. Text that fills
    // the whole width gets no terminating zero.
    void Name(const std::string& s, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) U8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    }
    // A chunk whose size is patched when it ends.
    std::size_t Begin(const char* id) {
        // The size is a placeholder until End. The returned offset is the first byte of the body,
        // which puts the size field four bytes before it.
        Id(id);
        U32(0);
        return bytes.size();
    }
    void End(std::size_t start) {
        const auto size = static_cast<std::uint32_t>(bytes.size() - start);
        std::memcpy(&bytes[start - 4], &size, 4);
        // RIFF chunks start on even offsets. The pad byte is left out of this chunk's own size but
        // counts in the enclosing one: a 7-byte body stores 7 and takes up 8.
        if (size & 1) U8(0);
    }
};

// Zero frames after each sample; the SoundFont format asks for at least 46, so that interpolation
// can read past the end.
constexpr int PADDING = 46;

// The target goes last because the format ends a zone's list with it. A zone without a target gets
// no such record, which is what makes it global.
void WriteGens(Writer& w, const Zone& zone, GeneratorType terminal) {
    for (const GenValue& g : zone.gens) {
        w.U16(g.gen);
        w.U16(static_cast<std::uint16_t>(g.amount));
    }
    if (zone.target) {
        w.U16(static_cast<std::uint16_t>(terminal));
        w.U16(*zone.target);
    }
}

// Must equal the number of records WriteGens writes for the zone, or the bag indices after it
// point at the wrong generators.
std::size_t GenCount(const Zone& zone) { return zone.gens.size() + (zone.target ? 1 : 0); }

}  // namespace

// The low bound sits in the low byte: 60 to 72 becomes 72 * 256 + 60 = 18492, written as the bytes
// 60, 72.
GenValue Range(GeneratorType type, std::uint8_t lo, std::uint8_t hi) {
    return {static_cast<std::uint16_t>(type), static_cast<std::int16_t>(hi * 256 + lo)};
}

GenValue Amount(GeneratorType type, int amount) {
    return {static_cast<std::uint16_t>(type), static_cast<std::int16_t>(amount)};
}

std::vector<std::uint8_t> Bank::Build() const {
    Writer w;
    const std::size_t riff = w.Begin("RIFF");
    w.Id("sfbk");

    const std::size_t info = w.Begin("LIST");
    w.Id("INFO");
    std::size_t c = w.Begin("ifil");
    w.U16(2);
    w.U16(1);
    w.End(c);
    c = w.Begin("isng");
    w.Name("EMU8000", 8);
    w.End(c);
    c = w.Begin("INAM");
    w.Name(name, name.size() + 1);
    w.End(c);
    w.End(info);

    const std::size_t sdta = w.Begin("LIST");
    w.Id("sdta");
    std::vector<std::uint32_t> starts;
    c = w.Begin("smpl");
    // Counts frames, not bytes, since sample headers give positions in frames from the start of
    // the smpl data.
    std::uint32_t at = 0;
    for (const Sample& s : samples) {
        starts.push_back(at);
        for (std::int16_t f : s.frames) w.U16(static_cast<std::uint16_t>(f));
        for (int i = 0; i < PADDING; ++i) w.U16(0);
        at += static_cast<std::uint32_t>(s.frames.size() + PADDING);
    }
    w.End(c);
    if (!sm24.empty()) {
        c = w.Begin("sm24");
        for (std::uint8_t b : sm24) w.U8(b);
        w.End(c);
    }
    w.End(sdta);

    const std::size_t pdta = w.Begin("LIST");
    w.Id("pdta");
    c = w.Begin("phdr");
    // A header stores just its first bag; its range ends where the next header's begins. Two
    // presets with 2 and 1 zones store 0 and 2, and the terminal record's 3 closes the last range.
    std::uint16_t bag = 0;
    for (const Preset& p : presets) {
        w.Name(p.name, 20);
        w.U16(p.preset);
        w.U16(p.bank);
        w.U16(bag);
        w.U32(0);
        w.U32(0);
        w.U32(0);
        bag = static_cast<std::uint16_t>(bag + p.zones.size());
    }
    w.Name("EOP", 20);
    w.U16(0);
    w.U16(0);
    w.U16(bag);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.End(c);

    // Both indices run on across owners. A zone with two generators and a target, then one with a
    // target alone, give generator indices 0 and 3; the closing bag holds 4.
    auto writeBags = [&](auto& owners) {
        std::uint16_t gen = 0;
        std::uint16_t mod = 0;
        for (const auto& owner : owners) {
            for (const Zone& z : owner.zones) {
                w.U16(gen);
                w.U16(mod);
                gen = static_cast<std::uint16_t>(gen + GenCount(z));
                mod = static_cast<std::uint16_t>(mod + z.mods.size());
            }
        }
        w.U16(gen);
        w.U16(mod);
    };
    auto writeMods = [&](auto& owners) {
        for (const auto& owner : owners) {
            for (const Zone& z : owner.zones) {
                for (const Dozud::V3::Sf2Modulator& m : z.mods) {
                    w.U16(m.src);
                    w.U16(m.dest);
                    w.U16(static_cast<std::uint16_t>(m.amount));
                    w.U16(m.amtSrc);
                    w.U16(m.trans);
                }
            }
        }
        // One terminal modulator record: five 16-bit fields of zero.
        for (int i = 0; i < 10; ++i) w.U8(0);
    };
    c = w.Begin("pbag");
    writeBags(presets);
    w.End(c);
    c = w.Begin("pmod");
    writeMods(presets);
    w.End(c);
    c = w.Begin("pgen");
    for (const Preset& p : presets) {
        for (const Zone& z : p.zones) WriteGens(w, z, GeneratorType::instrument);
    }
    w.U32(0);
    w.End(c);

    c = w.Begin("inst");
    // Instruments index their own list, ibag, so the count starts again.
    bag = 0;
    for (const Instrument& i : instruments) {
        w.Name(i.name, 20);
        w.U16(bag);
        bag = static_cast<std::uint16_t>(bag + i.zones.size());
    }
    w.Name("EOI", 20);
    w.U16(bag);
    w.End(c);
    c = w.Begin("ibag");
    writeBags(instruments);
    w.End(c);
    c = w.Begin("imod");
    writeMods(instruments);
    w.End(c);
    c = w.Begin("igen");
    for (const Instrument& i : instruments) {
        for (const Zone& z : i.zones) WriteGens(w, z, GeneratorType::sampleId);
    }
    w.U32(0);
    w.End(c);

    c = w.Begin("shdr");
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        w.Name(s.name, 20);
        w.U32(starts[i]);
        // The end leaves out the padding, and the loop points turn from relative to absolute here.
        w.U32(starts[i] + static_cast<std::uint32_t>(s.frames.size()));
        w.U32(starts[i] + s.loopStart);
        w.U32(starts[i] + s.loopEnd);
        w.U32(s.sampleRate);
        w.U8(s.originalKey);
        w.U8(static_cast<std::uint8_t>(s.correction));
        w.U16(0);
        w.U16(1);
    }
    w.Name("EOS", 20);
    // With the 20-byte name this completes a 46-byte terminal header.
    for (int i = 0; i < 26; ++i) w.U8(0);
    w.End(c);
    w.End(pdta);
    w.End(riff);
    return w.bytes;
}

std::vector<std::int16_t> Sine(int frames, int period, double amplitude) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        // An amplitude of 0.5 peaks at 16384; above 1 the result would no longer fit 16 bits.
        out[i] = static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * i / period)));
    }
    return out;
}

Bank SineBank(std::vector<GenValue> instrumentGens, std::vector<GenValue> presetGens) {
    Bank bank;
    Sample s;
    s.frames = Sine(64 * 40, 64);
    // The loop runs from frame 512 to 2496, 31 whole cycles, so it joins without a step.
    s.loopStart = 64 * 8;
    s.loopEnd = 64 * 40 - 64;
    bank.samples.push_back(s);
    // Goes in front, so a sampleModes passed by the test is written after this default.
    instrumentGens.insert(instrumentGens.begin(), Amount(GeneratorType::sampleModes, 1));
    bank.instruments.push_back({"sine", {Zone{instrumentGens, 0}}});
    bank.presets.push_back({"Sine", 0, 0, {Zone{presetGens, 0}}});
    return bank;
}

std::shared_ptr<const Dozud::V3::Sf2File> Load(const Bank& bank) {
    return std::make_shared<const Dozud::V3::Sf2File>(bank.Build());
}

// Compares at each byte offset instead of walking the chunks, so the same four letters in a name
// or in sample data would match too. The size field is at the result plus 4, the body at plus 8.
long FindChunk(const std::vector<std::uint8_t>& bytes, const char* id) {
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (std::memcmp(&bytes[i], id, 4) == 0) return static_cast<long>(i);
    }
    return -1;
}

}  // namespace Sf2Test
