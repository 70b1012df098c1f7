/*
 * Loads a SoundFont 2 bank in two stages. The constructor first walks the info, sample and record
 * lists in file order, passing each list's end down as the limit for the chunks inside it. Compile
 * then turns the raw sample words into one pool of doubles, points the sample headers into that
 * pool, and resolves the header, bag and generator indices into instruments with zones. Preset
 * records are read but stay raw. Sizes are checked while reading and cross-references while
 * compiling, so Compile needs the complete set of records.
 */
#include "synth/legacy/file/Sf2File.h"

#include <stdexcept>

#include "synth/legacy/file/RiffChunk.h"
#include "synth/legacy/file/StreamHelperLe.h"
#include "synth/legacy/midi/FileFormatException.h"

namespace Dozud::File::Sf2 {

namespace {

using IO::ByteStream;

// A chunk's id and where its data ends, read without copying the data: the
// sample chunk of a large bank is read straight into its words.
struct ChunkHead {
    std::string id;
    std::size_t size = 0;
    // An absolute stream position, without the pad byte.
    std::size_t end = 0;
};

// Leaves the stream at the first data byte. The first check guarantees eight bytes before the
// limit, so the later subtraction limit - Position() cannot wrap around.
ChunkHead ReadHead(ByteStream& s, std::size_t limit) {
    if (limit < s.Position() + 8) throw std::runtime_error("SoundFont chunk header runs past its list");
    ChunkHead h;
    h.id = StreamHelperLe::ReadString(s, 4);
    h.size = StreamHelperLe::ReadUInt32(s);
    if (h.size > limit - s.Position())
        throw std::runtime_error("SoundFont chunk '" + h.id + "' of " + std::to_string(h.size) + " bytes runs past " +
                                 (limit == s.Length() ? "the end of the file" : "its list"));
    h.end = s.Position() + h.size;
    return h;
}

// Works from the recorded end, not the current position, so a chunk that was read partly or not at
// all is still left correctly. A chunk of 5 bytes is followed by one pad byte; the cap at limit
// covers a last chunk without it.
void SkipTo(ByteStream& s, const ChunkHead& h, std::size_t limit) { s.Seek(std::min(h.end + (h.size & 1), limit)); }

// Consumes the four-byte type that follows a list's header. Those bytes count towards the list's
// size, so h.end stays valid.
std::string Expect(ByteStream& s, const char* element, const char* expected) {
    std::string id = StreamHelperLe::ReadString(s, 4);
    if (id != expected) throw FileFormatException(element, id, expected);
    return id;
}

// Reads one chunk of equal-sized records. The readOne callback must consume exactly Record::Size
// bytes, or the loop would drift across record borders and run past h.end. The chunk id is not
// compared, so the order of the calls decides which array a chunk fills; the text in what serves
// the error messages only.
template <class Record, class ReadOne>
std::vector<Record> ReadArray(ByteStream& s, std::size_t limit, const char* what, ReadOne readOne) {
    if (s.Position() >= limit) throw std::runtime_error(std::string("SoundFont ends before its ") + what);
    ChunkHead h = ReadHead(s, limit);
    if (h.size % Record::Size != 0)
        throw std::runtime_error(std::string("SoundFont ") + what + " chunk of " + std::to_string(h.size) +
                                 " bytes is not a whole number of " + std::to_string(Record::Size) + "-byte records");
    std::vector<Record> out;
    out.reserve(h.size / Record::Size);
    while (s.Position() < h.end) out.push_back(readOne(s));
    SkipTo(s, h, limit);
    return out;
}

std::string Name20(ByteStream& s) { return StreamHelperLe::ReadString(s, 20); }

}  // namespace

Sf2File::Sf2File(ByteStream& stream) {
    ChunkHead riff = ReadHead(stream, stream.Length());
    Expect(stream, "Sf2.sfbkId", "sfbk");

    ChunkHead info = ReadHead(stream, riff.end);
    Expect(stream, "Sf2.infoChunk.infoId", "INFO");
    ReadInfo(stream, info.end);
    SkipTo(stream, info, riff.end);

    ChunkHead sdta = ReadHead(stream, riff.end);
    Expect(stream, "Sf2.sdtaChunk.sdtaId", "sdta");
    ReadSampleData(stream, sdta.end);
    SkipTo(stream, sdta, riff.end);

    ChunkHead pdta = ReadHead(stream, riff.end);
    Expect(stream, "Sf2.pdtaChunk.pdtaId", "pdta");
    ReadRecords(stream, pdta.end);
    Compile();
}

void Sf2File::ReadInfo(ByteStream& s, std::size_t end) {
    // Fewer than eight bytes cannot hold another header, so such a rest ends the loop, and the
    // constructor's SkipTo passes over it.
    while (s.Position() + 8 <= end) {
        ChunkHead h = ReadHead(s, end);
        const int size = static_cast<int>(h.size);
        // The two words are joined as text, so major 2 and minor 1 give "2.1".
        if (h.id == "ifil" && h.size >= 4) {
            int major = StreamHelperLe::ReadUInt16(s), minor = StreamHelperLe::ReadUInt16(s);
            Version = std::to_string(major) + "." + std::to_string(minor);
        } else if (h.id == "isng") TargetSoundEngine = StreamHelperLe::ReadString(s, size);
        else if (h.id == "INAM") Name = StreamHelperLe::ReadString(s, size);
        else if (h.id == "ICRD") DateOfCreation = StreamHelperLe::ReadString(s, size);
        else if (h.id == "IENG") Enginners = StreamHelperLe::ReadString(s, size);
        else if (h.id == "IPRD") Product = StreamHelperLe::ReadString(s, size);
        else if (h.id == "ICOP") Copyright = StreamHelperLe::ReadString(s, size);
        else if (h.id == "ICMT") Comments = StreamHelperLe::ReadString(s, size);
        else if (h.id == "ISFT") Tools = StreamHelperLe::ReadString(s, size);
        // Also passes over ids not handled above and the rest of an ifil chunk longer than four
        // bytes.
        SkipTo(s, h, end);
    }
}

void Sf2File::ReadSampleData(ByteStream& s, std::size_t end) {
    // A bank without samples may have an empty list here; both sample vectors then stay empty.
    if (s.Position() + 8 > end) return;
    ChunkHead smpl = ReadHead(s, end);
    if (smpl.size % 2 != 0)
        throw std::runtime_error("SoundFont sample chunk has an odd size of " + std::to_string(smpl.size) + " bytes");
    SampleData.resize(smpl.size / 2);
    for (auto& w : SampleData) w = StreamHelperLe::ReadInt16(s);
    SkipTo(s, smpl, end);
    // The second chunk is optional. It adds one low byte per sample, and Compile checks that there
    // are enough of them.
    if (s.Position() + 8 > end) return;
    ChunkHead sm24 = ReadHead(s, end);
    SampleData24 = s.ReadBytes(sm24.size);
    SkipTo(s, sm24, end);
}

// The nine arrays must be read in this order, which is their order in the file. Each callback
// reads its fields in storage order as well, so neither the calls nor the lines inside them can be
// rearranged.
void Sf2File::ReadRecords(ByteStream& s, std::size_t end) {
    PresetHeaders = ReadArray<PresetHeader>(s, end, "preset headers", [](ByteStream& r) {
        PresetHeader h;
        h.PresetName = Name20(r);
        h.Preset = StreamHelperLe::ReadUInt16(r);
        h.Bank = StreamHelperLe::ReadUInt16(r);
        h.PresetBagIndex = StreamHelperLe::ReadUInt16(r);
        h.Library = StreamHelperLe::ReadUInt32(r);
        h.Genre = StreamHelperLe::ReadUInt32(r);
        h.Morphology = StreamHelperLe::ReadUInt32(r);
        return h;
    });
    auto readBag = [](ByteStream& r) {
        Bag b;
        b.GenNdx = StreamHelperLe::ReadUInt16(r);
        b.ModNdx = StreamHelperLe::ReadUInt16(r);
        return b;
    };
    auto readMod = [](ByteStream& r) {
        Modulator m;
        m.ModSrc = ModulatorType(StreamHelperLe::ReadUInt16(r));
        m.ModDest = static_cast<GeneratorType>(StreamHelperLe::ReadUInt16(r));
        m.ModAmount = StreamHelperLe::ReadInt16(r);
        m.ModAmtSrc = ModulatorType(StreamHelperLe::ReadUInt16(r));
        m.ModTrans = static_cast<TransformType>(StreamHelperLe::ReadUInt16(r));
        return m;
    };
    auto readGen = [](ByteStream& r) {
        Generator g;
        g.Gen = static_cast<GeneratorType>(StreamHelperLe::ReadUInt16(r));
        // The amount is kept as two separate bytes, low one first, since a generator such as
        // KeyRange uses them as two values and others as one 16-bit number.
        g.AmoutLo = r.ReadByteOrThrow();
        g.AmoutHi = r.ReadByteOrThrow();
        return g;
    };
    PresetBags = ReadArray<Bag>(s, end, "preset bags", readBag);
    PresetModulators = ReadArray<Modulator>(s, end, "preset modulators", readMod);
    PresetGenerators = ReadArray<Generator>(s, end, "preset generators", readGen);
    InstrumentHeaders = ReadArray<InstrumentHeader>(s, end, "instrument headers", [](ByteStream& r) {
        InstrumentHeader h;
        h.InstName = Name20(r);
        h.InstBagNdx = StreamHelperLe::ReadUInt16(r);
        return h;
    });
    InstrumentBags = ReadArray<Bag>(s, end, "instrument bags", readBag);
    InstrumentModulators = ReadArray<Modulator>(s, end, "instrument modulators", readMod);
    InstrumentGenerators = ReadArray<Generator>(s, end, "instrument generators", readGen);
    SampleHeaders = ReadArray<SampleHeader>(s, end, "sample headers", [](ByteStream& r) {
        SampleHeader h;
        h.SampleName = Name20(r);
        h.Start = StreamHelperLe::ReadUInt32(r);
        h.End = StreamHelperLe::ReadUInt32(r);
        h.Startloop = StreamHelperLe::ReadUInt32(r);
        h.Endloop = StreamHelperLe::ReadUInt32(r);
        h.SampleRate = StreamHelperLe::ReadUInt32(r);
        h.OriginalKey = r.ReadByteOrThrow();
        // The cast makes the byte signed, so 0xFB becomes -5.
        h.Correction = static_cast<std::int8_t>(r.ReadByteOrThrow());
        h.SampleLink = StreamHelperLe::ReadUInt16(r);
        h.SampleLinkType_ = static_cast<SampleLinkType>(StreamHelperLe::ReadUInt16(r));
        return h;
    });
}

// Builds a new pool and rebinds the headers to it, so it can run again after the records change.
// The spans in the headers do not own the data; whoever copies one must also hold Samples.
void Sf2File::Compile() {
    auto pool = std::make_shared<std::vector<double>>(SampleData.size());
    if (!SampleData24.empty()) {
        if (SampleData24.size() < SampleData.size())
            throw std::runtime_error("SoundFont 24-bit chunk holds " + std::to_string(SampleData24.size()) +
                                     " bytes for " + std::to_string(SampleData.size()) + " samples");
        // The 16-bit word forms the upper part and the extra byte the lower eight bits. The
        // largest value, 32767 * 256 + 255 = 8388607, maps to 1.0, while the most negative one
        // falls slightly below -1.
        for (std::size_t i = 0; i < SampleData.size(); ++i)
            (*pool)[i] = (SampleData24[i] | SampleData[i] * 256) / 8388607.0;
    } else {
        for (std::size_t i = 0; i < SampleData.size(); ++i) (*pool)[i] = SampleData[i] / 32767.0;
    }
    Samples = pool;

    for (std::size_t i = 0; i < SampleHeaders.size(); ++i) {
        SampleHeader& h = SampleHeaders[i];
        const bool terminal = i + 1 == SampleHeaders.size();
        // End is treated as the last sample included: Start 100 and End 199 give 100 samples, and
        // End equal to Start - 1 gives an empty span. The signed comparison keeps Start 0 from
        // wrapping. The terminal record is let through when the pool is empty, because even End 0
        // would then be out of range.
        if (static_cast<std::int64_t>(h.End) < static_cast<std::int64_t>(h.Start) - 1 ||
            (h.End >= pool->size() && !(terminal && pool->empty())))
            throw std::runtime_error("SoundFont sample '" + h.SampleName.substr(0, h.SampleName.find('\0')) +
                                     "' spans " + std::to_string(h.Start) + ".." + std::to_string(h.End) +
                                     " of a pool of " + std::to_string(pool->size()) + " samples");
        if (pool->empty()) continue;
        h.Samples = std::span<const double>(pool->data() + h.Start, h.End + 1 - h.Start);
    }

    Instruments.clear();
    // The last header only closes the one before it and makes no instrument. Bag indices 0, 2 and
    // 5 give two instruments, with bags 0 to 1 and 2 to 4. Writing i + 1 < size also handles an
    // empty list without wrapping.
    for (std::size_t i = 0; i + 1 < InstrumentHeaders.size(); ++i) {
        const std::size_t firstBag = InstrumentHeaders[i].InstBagNdx, endBag = InstrumentHeaders[i + 1].InstBagNdx;
        // The loop reads bag j + 1, so endBag itself must exist unless the range is empty. With 6
        // bags, 2..5 and 6..6 pass, but 2..6 is refused.
        if (firstBag > endBag || endBag >= InstrumentBags.size() + (endBag == firstBag ? 1 : 0))
            throw std::runtime_error("SoundFont instrument " + std::to_string(i) + " names bags " +
                                     std::to_string(firstBag) + ".." + std::to_string(endBag) + " of " +
                                     std::to_string(InstrumentBags.size()));
        Sf2Instrument inst;
        inst.Name = InstrumentHeaders[i].InstName;
        for (std::size_t j = firstBag; j < endBag; ++j) {
            // A bag's generators run up to the first generator of the next bag.
            const std::size_t firstGen = InstrumentBags[j].GenNdx, endGen = InstrumentBags[j + 1].GenNdx;
            if (firstGen > endGen || endGen > InstrumentGenerators.size())
                throw std::runtime_error("SoundFont instrument bag " + std::to_string(j) + " names generators " +
                                         std::to_string(firstGen) + ".." + std::to_string(endGen) + " of " +
                                         std::to_string(InstrumentGenerators.size()));
            Sf2Zone zone;
            zone.Generators.assign(InstrumentGenerators.begin() + static_cast<std::ptrdiff_t>(firstGen),
                                   InstrumentGenerators.begin() + static_cast<std::ptrdiff_t>(endGen));
            // Only the last generator is looked at, since a SampleID closes its zone's list.
            const bool hasSample = !zone.Generators.empty() && zone.Generators.back().Gen == GeneratorType::SampleID;
            // Only the first zone can become the global one; a later zone without a sample is kept
            // in Zones.
            if (inst.Zones.empty() && !inst.GlobalZone) {
                // A first zone without a sample, an empty one included, holds
                // the instrument's shared generators.
                if (!hasSample) {
                    inst.GlobalZone = std::move(zone);
                    continue;
                }
                inst.Zones.push_back(std::move(zone));
                continue;
            }
            if (inst.GlobalZone) {
                // Inherited generators go in before the last one, so that a SampleID stays at the
                // end. They are collected first and inserted at once, because a separate insert
                // for each could invalidate the iterator. A global Pan and ReverbEffectsSend
                // merged into a zone of Pan and SampleID give Pan, ReverbEffectsSend, SampleID,
                // with the zone's own Pan kept.
                auto at = zone.Generators.empty() ? zone.Generators.end() : zone.Generators.end() - 1;
                std::vector<Generator> inherited;
                for (const Generator& g : inst.GlobalZone->Generators)
                    if (!zone.HasGenerator(g.Gen)) inherited.push_back(g);
                zone.Generators.insert(at, inherited.begin(), inherited.end());
            }
            inst.Zones.push_back(std::move(zone));
        }
        Instruments.push_back(std::move(inst));
    }
}

std::string Sf2File::ToString() const {
    return "[Sf2File: Version=" + Version + ", Name=" + Name + ", DateOfCreation=" + DateOfCreation +
           ", Enginners=" + Enginners + "]";
}

}  // namespace Dozud::File::Sf2
