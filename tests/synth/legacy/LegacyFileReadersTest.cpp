/*
 * Feeds hand-built byte images and text to the legacy SF2, SFZ and wave readers, then checks the
 * parsed fields, the logged complaints and the exceptions for damaged input. The binary images
 * grow from the inside out: Le appends integers, RiffBytes wraps them in a chunk, and SmallBank
 * nests chunks into a complete bank. Two tests compare against the outside world instead, using
 * installed sound banks and the sox tools, and skip when these are absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "LegacyMidiBytes.h"
#include "support/LogCapture.h"
#include "support/ReadFile.h"
#include "support/TempFolder.h"
#include "synth/Sf2File.h"
#include "synth/legacy/file/Sf2File.h"
#include "synth/legacy/file/SfzFile.h"
#include "synth/legacy/file/StreamHelperLe.h"
#include "synth/legacy/file/WaveFile.h"
#include "synth/legacy/midi/FileFormatException.h"

using namespace Dozud;
using namespace Dozud::File;
using LegacyTest::Bytes;

namespace {

// Appends the low n bytes of v, least significant first. n may be at most 4, since a shift by 32
// or more is undefined.
void Le(Bytes& out, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The size field holds the unpadded body length, while an odd body is followed by a zero byte the
// field leaves out. A 3-byte body therefore takes 8 + 3 + 1 = 12 bytes.
Bytes RiffBytes(const std::string& id, const Bytes& body) {
    Bytes out(id.begin(), id.end());
    Le(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
    return out;
}
Bytes List(const std::string& type, std::initializer_list<Bytes> subs) {
    Bytes body(type.begin(), type.end());
    for (const auto& s : subs) body.insert(body.end(), s.begin(), s.end());
    return RiffBytes("LIST", body);
}
// Pads with zeros to the fixed 20-byte name field; a longer name would be cut and lose its
// terminator.
Bytes Name20(const std::string& n) {
    Bytes b(n.begin(), n.end());
    b.resize(20, 0);
    return b;
}
// The mask keeps a negative amount in two's complement, so -2 is stored as 0xFFFE.
Bytes Gen(int type, int amount) {
    Bytes b;
    Le(b, static_cast<std::uint32_t>(type), 2);
    Le(b, static_cast<std::uint32_t>(amount & 0xFFFF), 2);
    return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) { return LegacyTest::Concat(parts); }

// One instrument: a global zone (key range 10-20, end offset -2) then two
// sample zones, one with its own key range.
Bytes SmallBank(std::size_t sampleWords = 16) {
    // Word i holds i * 1000, so a sample's first value tells where reading began: a start at word
    // 2 gives 2000.
    Bytes words;
    for (std::size_t i = 0; i < sampleWords; ++i) Le(words, static_cast<std::uint32_t>(i * 1000), 2);
    Bytes shdr = Cat({Name20("s"), Bytes{}, Bytes{}});
    // Start 2, end 9, loop 3 to 8, rate 22050. With the key, correction, link and type below, the
    // record comes to 46 bytes, the size the closing EOS record is padded to.
    Le(shdr, 2, 4), Le(shdr, 9, 4), Le(shdr, 3, 4), Le(shdr, 8, 4), Le(shdr, 22050, 4);
    shdr.push_back(60), shdr.push_back(0), Le(shdr, 0, 2), Le(shdr, 1, 2);
    Bytes eos = Name20("EOS");
    eos.resize(46, 0);
    // Each record is a name and the index of its first zone. The closing record's 3 gives the
    // instrument zones 0 to 2.
    Bytes inst = Cat({Name20("inst"), Bytes{0, 0}, Name20("EOI"), Bytes{3, 0}});
    Bytes ibag;
    // First generator of each zone, closed by an end entry: zone 0 owns generators 0 and 1, zone 1
    // owns 2, and zone 2 owns 3 and 4. These must follow any change to the igen list below.
    for (int g : {0, 2, 3, 5}) Le(ibag, static_cast<std::uint32_t>(g), 2), Le(ibag, 0, 2);
    // A key range packs its low key in the low byte: 20 << 8 | 10 means keys 10 to 20. Zone 0 is
    // the global one because it has no sample generator (53).
    Bytes igen = Cat({Gen(43, 20 << 8 | 10), Gen(1, -2), Gen(53, 0), Gen(43, 40 << 8 | 30), Gen(53, 0)});
    Bytes phdr = Cat({Name20("preset"), Bytes(18, 0), Name20("EOP"), Bytes(18, 0)});
    Bytes info = List("INFO", {RiffBytes("ifil", {2, 0, 1, 0}), RiffBytes("INAM", {'b', 'a', 'n', 'k', 0, 0})});
    Bytes sdta = List("sdta", {RiffBytes("smpl", words)});
    Bytes pdta = List("pdta",
                      {RiffBytes("phdr", phdr), RiffBytes("pbag", Bytes(8, 0)), RiffBytes("pmod", Bytes(10, 0)),
                       RiffBytes("pgen", Bytes(4, 0)), RiffBytes("inst", inst), RiffBytes("ibag", ibag),
                       RiffBytes("imod", Bytes(10, 0)), RiffBytes("igen", igen), RiffBytes("shdr", Cat({shdr, eos}))});
    Bytes body = {'s', 'f', 'b', 'k'};
    body.insert(body.end(), info.begin(), info.end());
    body.insert(body.end(), sdta.begin(), sdta.end());
    body.insert(body.end(), pdta.begin(), pdta.end());
    return RiffBytes("RIFF", body);
}

// The stream dies on return, so the bank must hold everything it needs by then.
Sf2::Sf2File LoadBank(const Bytes& bytes) {
    IO::ByteStream s(bytes);
    return Sf2::Sf2File(s);
}

}  // namespace

TEST(LegacySf2File, ReadsRecordsAndSharesTheGlobalZone) {
    Sf2::Sf2File bank = LoadBank(SmallBank());
    EXPECT_EQ(bank.Version, "2.1");
    // The name keeps its padding zeros, hence the explicit length: a bare literal would stop at
    // the first zero.
    EXPECT_EQ(bank.Name, std::string("bank\0\0", 6));
    ASSERT_EQ(bank.Instruments.size(), 1u);
    const auto& inst = bank.Instruments[0];
    ASSERT_TRUE(inst.GlobalZone.has_value());
    ASSERT_EQ(inst.Zones.size(), 2u);
    // The first sample zone takes the global key range and end offset just
    // before its sample generator; the second keeps its own key range.
    EXPECT_EQ(inst.Zones[0].LoKey(), 10);
    EXPECT_EQ(inst.Zones[0].Generators.back().Gen, Sf2::GeneratorType::SampleID);
    EXPECT_EQ(inst.Zones[0].EndOffset(), -2);  // offsets are signed
    EXPECT_EQ(inst.Zones[1].LoKey(), 30);
    EXPECT_DOUBLE_EQ(inst.Zones[1].CutoffFrequency(), std::pow(2.0, 13500 / 1200.0) * 8.176);
    // The closing EOS header stays in the list, which makes two.
    ASSERT_EQ(bank.SampleHeaders.size(), 2u);
    // The end index counts as the last word, so words 2 to 9 make eight samples.
    ASSERT_EQ(bank.SampleHeaders[0].Samples.size(), 8u);
    EXPECT_DOUBLE_EQ(bank.SampleHeaders[0].Samples[0], 2000 / 32767.0);
}

TEST(LegacySf2File, DamagedBanksFailWithAMessage) {
    Bytes good = SmallBank();
    Bytes wrongForm = good;
    // Byte 8 follows the RIFF id and size, so this spoils the first letter of the form type.
    wrongForm[8] = 'X';
    // Removes the 46-byte EOS record and the last 14 bytes of the real sample header, while the
    // chunk sizes still claim the full length.
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - 60));
    Bytes smallPool = SmallBank(6);  // the sample ends at word 9
    for (const Bytes* bytes : {&wrongForm, &cut, &smallPool}) EXPECT_THROW(LoadBank(*bytes), std::exception);
    try {
        LoadBank(wrongForm);
    } catch (const FileFormatException& e) {
        EXPECT_STREQ(e.what(), "Sf2.sfbkId : unexpected 'Xfbk', expecting 'sfbk'");
    }
}

TEST(LegacySf2File, DebianBanksMatchTheGameReadersCounts) {
    Lumavell::Testing::LogCapture log;
    for (const char* path : {LUMAVELL_TIMGM6MB_SF2, LUMAVELL_FLUIDR3_SF2, "/usr/share/sounds/sf2/FluidR3_GS.sf2"}) {
        // One missing bank ends the whole test as skipped, not just its own turn of the loop.
        if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
        IO::ByteStream s(Lumavell::Testing::ReadFile(path));
        Sf2::Sf2File legacy(s);
        Dozud::V3::Sf2File game = Dozud::V3::Sf2File::Load(path);
        // The legacy preset list keeps its closing record, so one is taken off before comparing.
        EXPECT_EQ(legacy.PresetHeaders.size() - 1, game.presets.size()) << path;
        EXPECT_EQ(legacy.Instruments.size(), game.instruments.size()) << path;
        EXPECT_EQ(legacy.SampleHeaders.size(), game.sampleHeaders.size()) << path;
    }
}

TEST(LegacySfzFile, OpcodesGroupsAndValidation) {
    Lumavell::Testing::LogCapture log;
    // The capture above must already exist, since parsing and its logging happen in this
    // constructor. The first line precedes any header and is only reported, and the region without
    // a sample is dropped, leaving three.
    Sfz::SfzFile sfz(
        "lokey=1\n"
        "// a comment line\n"
        "<group> lovel=10 volume=-6.5\n"
        "<region> sample=drums/kick one.wav key=36 // kick\n"
        "<region> sample=snare.wav count=2 loop_start=4\n"
        "<region> sample=pad.wav loop_end=800 end=900 lokey=abc\n"
        "<region> lokey=5\n"
        "<group>\n");
    ASSERT_EQ(sfz.Regions.size(), 3u);
    const auto& kick = sfz.Regions[0];
    EXPECT_EQ(kick.sample, "drums/kick one.wav");
    // A single key=36 sets the low key, the high key and the root; lovel comes from the group.
    EXPECT_EQ(kick.lokey, 36);
    EXPECT_EQ(kick.hikey, 36);
    EXPECT_EQ(kick.pitchKeycenter, 36);
    EXPECT_EQ(kick.lovel, 10);
    EXPECT_TRUE(kick.lovelSet);
    EXPECT_EQ(kick.ToString(),
              "[SfzRegion: sample=drums/kick one.wav, lokey=36, hikey=36, pitchKeycenter=36, volume=-6.5]");
    const auto& snare = sfz.Regions[1];
    // count=2 makes the region one-shot, and its loop_start is then discarded.
    EXPECT_EQ(snare.loopMode, Sfz::SfzLoopMode::one_shot);
    EXPECT_FALSE(snare.loopStartSet);
    const auto& pad = sfz.Regions[2];
    EXPECT_EQ(pad.loopMode, Sfz::SfzLoopMode::loop_continuous);
    // Only loop_end was written, yet both ends count as set.
    EXPECT_TRUE(pad.loopStartSet && pad.loopEndSet);
    EXPECT_EQ(pad.lokey, 0);  // the bad value was skipped, the rest kept
    EXPECT_TRUE(log.Contains("SfzFile.line : unexpected 'lokey=1'"));
    EXPECT_TRUE(log.Contains("lokey=abc"));
}

TEST(LegacySfzFile, UnknownOpcodesAreNamedAndSkipped) {
    Lumavell::Testing::LogCapture log;
    Sfz::SfzFile sfz("<region> sample=a.wav cutoff=500 cut_off=800");
    ASSERT_EQ(sfz.Regions.size(), 1u);
    EXPECT_FLOAT_EQ(sfz.Regions[0].cutOff, 800);
    EXPECT_TRUE(log.Contains("SfzFile.line.opcode : unexpected 'cutoff', expecting '[sfz opcode]'"));
}

TEST(LegacyWaveFile, WordConversionsRoundHalvesToEvenAndClip) {
    Lumavell::Testing::LogCapture log;
    Wave::WaveFile w(1, 8000, 2);
    w.Samples = {0.5, 2.0, -3.0};
    w.BuildData();
    IO::ByteStream words(w.Data);
    // 0.5 * 32767 is 16383.5, which goes to the even neighbour 16384.
    EXPECT_EQ(StreamHelperLe::ReadInt16(words), 16384);
    // Out of range: clipped to full scale, the scale being symmetric.
    EXPECT_EQ(StreamHelperLe::ReadInt16(words), 32767);
    EXPECT_EQ(StreamHelperLe::ReadInt16(words), -32767);

    Wave::WaveFile w32(1, 8000, 4);
    w32.Samples = {1.5, -1.0};
    w32.BuildData();
    IO::ByteStream w32s(w32.Data);
    EXPECT_EQ(StreamHelperLe::ReadInt32(w32s), 2147483647);
    EXPECT_EQ(StreamHelperLe::ReadInt32(w32s), -2147483647);

    Wave::WaveFile w8(1, 8000, 1);
    w8.Data = {127, 0, 255};
    IO::ByteStream b(w8.Data);
    w8.BuildSamples(b);
    // Eight-bit words are centred on 127 and divided by 127, so 255 reads as 128 / 127, slightly
    // above full scale.
    EXPECT_EQ(w8.Samples, (std::vector<double>{0.0, -1.0, 128.0 / 127}));
    w8.Samples = {0.0, 0.0, 0.0};
    w8.BuildData();
    EXPECT_EQ(w8.Data, (std::vector<std::uint8_t>{127, 127, 127}));
    // Three bytes of data: the data chunk gets a pad byte the RIFF size counts.
    IO::ByteStream out;
    w8.Write(out);
    EXPECT_EQ(out.Length(), 8u + 4 + 8 + 16 + 8 + 3 + 1);
    // Only the low byte of the RIFF size is checked, which is enough for 40.
    EXPECT_EQ(out.Data()[4], 4 + 8 + 16 + 8 + 3 + 1);
}

TEST(LegacyWaveFile, ChunksInAnyOrderAndBadWidthsRefused) {
    auto fmt = [](int tag, int bits) {
        Bytes f;
        // Rate, byte rate and block size stay those of 16-bit mono whatever width is asked for, so
        // the cases below differ only in tag and bits.
        Le(f, static_cast<std::uint32_t>(tag), 2), Le(f, 1, 2), Le(f, 8000, 4), Le(f, 16000, 4), Le(f, 2, 2);
        Le(f, static_cast<std::uint32_t>(bits), 2);
        return RiffBytes("fmt ", f);
    };
    auto wave = [](std::initializer_list<Bytes> chunks) {
        Bytes body = {'W', 'A', 'V', 'E'};
        for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
        return RiffBytes("RIFF", body);
    };
    Bytes list = RiffBytes("LIST", {'I', 'N', 'F', 'O'});
    // Little-endian 0x4000 and 0xC000, that is 16384 and -16384.
    Bytes data = RiffBytes("data", {0x00, 0x40, 0x00, 0xC0});
    for (const Bytes& file : {wave({fmt(1, 16), list, data}), wave({list, fmt(1, 16), data})}) {
        IO::ByteStream s(file);
        Wave::WaveFile w(s);
        EXPECT_EQ(w.Samples, (std::vector<double>{16384 / 32767.0, -16384 / 32767.0}));
    }
    // Each file has one thing wrong, and the message is matched as a fragment. In the last case
    // four data bytes hold one 24-bit sample and leave one byte over.
    struct Case {
        Bytes file;
        const char* message;
    } cases[] = {
        {wave({fmt(1, 12), data}), "WaveFile.BitsPerSample : unexpected '12', expecting '[multiple of 8]'"},
        {wave({fmt(1, 0), data}), "WaveFile.BitsPerSample : unexpected '0'"},
        {wave({fmt(3, 32), data}), "WaveFile.Format : unexpected '3', expecting 'MicrosoftPcm'"},
        {wave({fmt(1, 16)}), "WaveFile.WaveData : unexpected 'null', expecting 'byte[]'"},
        {wave({fmt(1, 24), data}), "WaveFile.stream.Position"},
    };
    for (const auto& c : cases) {
        try {
            IO::ByteStream s(c.file);
            Wave::WaveFile w(s);
            ADD_FAILURE() << c.message << ": read";
        } catch (const FileFormatException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(LegacyWaveFile, ReadsWhatSoxWritesAndSoxReadsOurs) {
    Lumavell::Testing::LogCapture log;
    if (std::system("command -v sox >/dev/null && command -v soxi >/dev/null") != 0) GTEST_SKIP() << "no sox";
    Lumavell::Testing::TempFolder dir;
    for (const char* bits : {"8", "16", "24", "32"}) {
        // Four channels make sox write the extensible header.
        auto path = dir / (std::string("sine") + bits + ".wav");
        // Dithering is off so the output is repeatable. 0.01 s at 8000 Hz is 80 frames, and -6 dB
        // puts the peak at about 0.5.
        std::string cmd = "sox -D -n -r 8000 -b " + std::string(bits) + " -c 4 " + path.string() +
                          " synth 0.01 sine 440 gain -6 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        IO::ByteStream s(Lumavell::Testing::ReadFile(path));
        Wave::WaveFile w(s);
        EXPECT_EQ(w.Channels, 4);
        EXPECT_EQ(w.Samples.size(), 80u * 4) << bits;
        double peak = 0;
        for (double v : w.Samples) peak = std::max(peak, std::abs(v));
        // 8-bit words read with 127 as zero, sox's 128 reads 1/127 high.
        EXPECT_NEAR(peak, 0.5, bits[0] == '8' ? 0.04 : 0.02) << bits;
    }
    Wave::WaveFile ours(2, 22050, 3);
    ours.Samples.assign(2 * 100, 0.25);
    ours.BuildData();
    IO::ByteStream out;
    ours.Write(out);
    auto path = dir / "ours.wav";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // soxi opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.Data().data()), static_cast<std::streamsize>(out.Length()));
    std::string text;
    // Rate, channels, bits and length are asked for in this order and joined into one text; the
    // length is in frames, so 200 stereo samples report 100.
    for (const char* flag : {"-r", "-c", "-b", "-s"}) {
        FILE* soxi = popen(("soxi " + std::string(flag) + " " + path.string()).c_str(), "r");
        ASSERT_NE(soxi, nullptr);
        char buf[256] = {0};
        while (fgets(buf, sizeof buf, soxi)) text += buf;
        pclose(soxi);
    }
    EXPECT_EQ(text, "22050\n2\n24\n100\n");
}
