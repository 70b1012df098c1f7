/*
 * Checks how Sf2File reads a bank: its structure, the merging and clamping of zones, preset
 * lookup, 24-bit samples, bad input and loading from disk. Most tests start from the small sine
 * bank, change the description before Build or the bytes after it, and parse the result. Where
 * messages matter, a LogCapture is created before the parse and its lines are compared afterwards.
 * The last test loads two real banks and compares their record counts.
 */
#include "synth/Sf2File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Sf2BankSupport.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "toolkit/Log.h"

using namespace Dozud::V3;
using Lumavell::Testing::LogCapture;
using Sf2Test::Amount;
using Sf2Test::Range;
using Systemf::LogLevel;
using G = GeneratorType;

namespace {

// Overwrites four bytes in place, so the offset must leave four bytes before the end; nothing here
// checks it.
void PatchU32(std::vector<std::uint8_t>& bytes, long at, std::uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

}  // namespace

TEST(Sf2FileTest, ReadsInfoSamplesAndStructure) {
    Sf2Test::Bank bank = Sf2Test::SineBank({Amount(G::initialAttenuation, 30)});
    // Expected back is the text up to the first zero with the blanks around it removed, so neither
    // the padding nor "junk" may show up.
    bank.name = std::string("  Padded name ") + std::string(3, '\0') + "junk";
    bank.samples[0].frames[0] = 32767;
    bank.samples[0].frames[1] = -32767;
    LogCapture log;
    const Sf2File file(bank.Build());

    EXPECT_EQ(file.majorVersion, 2);
    EXPECT_EQ(file.minorVersion, 1);
    EXPECT_EQ(file.name, "Padded name");
    EXPECT_EQ(file.targetSoundEngine, "EMU8000");
    EXPECT_TRUE(file.copyright.empty());
    // 2560 frames of sine plus the 46 zero frames the builder adds after each sample.
    ASSERT_EQ(file.data.size(), 64u * 40 + 46);
    // The 16-bit values are divided by 32767, so both extremes written above land exactly on 1 and
    // -1.
    EXPECT_FLOAT_EQ(file.data[0], 1.0f);
    EXPECT_FLOAT_EQ(file.data[1], -1.0f);
    ASSERT_EQ(file.sampleHeaders.size(), 2u);  // the terminal record is kept
    EXPECT_EQ(file.sampleHeaders[0].sampleName, "sine");
    EXPECT_EQ(file.sampleHeaders[0].end, 64u * 40);
    // Unlike the sample headers, the instrument and preset lists leave out their terminal records.
    ASSERT_EQ(file.instruments.size(), 1u);
    ASSERT_EQ(file.instruments[0].instrumentZones.size(), 1u);
    EXPECT_EQ(file.instruments[0].instrumentZones[0].zone.Value(G::initialAttenuation), 30);
    EXPECT_TRUE(file.instruments[0].instrumentZones[0].zone.gens[static_cast<int>(G::initialAttenuation)].flag);
    ASSERT_EQ(file.presets.size(), 1u);
    EXPECT_EQ(file.presets[0].presetName, "Sine");
    EXPECT_EQ(log.Lines(LogLevel::Info), (std::vector<std::string>{"1 instruments", "1 presets"}));
}

TEST(Sf2FileTest, AppliedZoneAddsPresetLevelToInstrumentLevelAndClamps) {
    Sf2Zone iGlobal, iZone, pGlobal, pZone;
    // The four values are the generator, the low byte, the high byte and the signed amount. Range
    // generators are read from the two bytes, which is why their amount stays 0 below; the others
    // are read from the amount.
    iZone.Set({static_cast<std::uint8_t>(G::initialAttenuation), 0, 0, 200});
    iZone.Set({static_cast<std::uint8_t>(G::keyRange), 0, 64, 0});
    iZone.Set({static_cast<std::uint8_t>(G::coarseTune), 0, 0, 100});
    pGlobal.Set({static_cast<std::uint8_t>(G::initialAttenuation), 0, 0, 100});
    pZone.Set({static_cast<std::uint8_t>(G::initialAttenuation), 0, 0, 50});
    pZone.Set({static_cast<std::uint8_t>(G::keyRange), 60, 72, 0});
    pZone.Set({static_cast<std::uint8_t>(G::coarseTune), 0, 0, 50});

    const Sf2Zone applied = Sf2File::GetAppliedZone(&iGlobal, iZone, &pGlobal, pZone);
    EXPECT_EQ(applied.Value(G::initialAttenuation), 250);  // local 50 replaces global 100, plus 200
    // Key ranges intersect instead of adding up: 0 to 64 and 60 to 72 leave 60 to 64.
    EXPECT_EQ(applied.noteLo, 60);
    EXPECT_EQ(applied.noteHi, 64);
    // 100 from the instrument plus 50 from the preset is 150, which is cut to the limit of 120.
    EXPECT_EQ(applied.Value(G::coarseTune), 120);
    EXPECT_EQ(applied.Value(G::initialFilterFc), 13500);  // defaults stay under the zones
    EXPECT_EQ(applied.Value(G::releaseVolEnv), -12000);
    EXPECT_EQ(applied.Value(G::overridingRootKey), -1);
}

TEST(Sf2FileTest, ClampKeepsRootKeyMinusOneAndLimitsTheRest) {
    struct Case {
        G gen;
        std::int16_t stored;
        std::int16_t expected;
    };
    // The same -1 gives three results, because the lower limit is -1 for the root key, 0 for
    // keynum and 1 for velocity.
    const Case cases[] = {
        {G::overridingRootKey, -1, -1},  // still "use the sample's key"
        {G::overridingRootKey, -7, -1},
        {G::overridingRootKey, 200, 127},
        {G::keynum, -1, 0},
        {G::velocity, -1, 1},
        {G::pan, 900, 500},
        {G::initialFilterFc, 100, 1500},
        {G::sustainVolEnv, 2000, 1440},
        {G::startAddrsOffset, -300, -300},  // offsets are not limited
    };
    for (const Case& c : cases) {
        Sf2Zone z;
        // Clamp works on the whole zone, so the other generators get their defaults first.
        z.Default();
        // Splits the amount into bytes as a file record holds them: -300 is 0xFED4, low byte 0xD4
        // and high byte 0xFE.
        z.Set({static_cast<std::uint8_t>(c.gen), static_cast<std::uint8_t>(c.stored & 0xFF),
               static_cast<std::uint8_t>((c.stored >> 8) & 0xFF), c.stored});
        z.Clamp();
        EXPECT_EQ(z.Value(c.gen), c.expected) << "generator " << static_cast<int>(c.gen) << " = " << c.stored;
    }
}

TEST(Sf2FileTest, FindPresetWalksTheSortedPresets) {
    Sf2Test::Bank bank = Sf2Test::SineBank();
    bank.presets.clear();
    // Out of order on purpose. Sorted by bank and then by preset number they become first, second,
    // dupA, dupB, drums5.
    for (auto [name, preset, bankNo] : std::vector<std::tuple<const char*, int, int>>{
             {"drums5", 5, 128}, {"second", 1, 0}, {"dupA", 3, 0}, {"dupB", 3, 0}, {"first", 0, 0}}) {
        // Each zone refers to instrument 0, which exists, so no preset loses its zone to a bad
        // reference.
        bank.presets.push_back(
            {name, static_cast<std::uint16_t>(preset), static_cast<std::uint16_t>(bankNo), {Sf2Test::Zone{{}, 0}}});
    }
    LogCapture log;
    const Sf2File file(bank.Build());
    ASSERT_EQ(file.presets.size(), 5u);
    EXPECT_EQ(file.presets[0].presetName, "first");
    EXPECT_EQ(file.presets[4].presetName, "drums5");
    // Of two presets with the same numbers, the one that came first in the file wins, so sorting
    // has to keep their order.
    EXPECT_EQ(file.presets[file.FindPreset(0, 3)].presetName, "dupA");
    // The result is an index into the sorted list, not a program number. Here the two happen to
    // agree; preset 5 of bank 128 below is at index 4.
    EXPECT_EQ(file.FindPreset(0, 1), 1);
    EXPECT_EQ(file.FindPreset(0, 2), -1);
    EXPECT_EQ(file.FindPreset(128, 0), -1);  // bank 128 exists, preset 0 does not
    EXPECT_EQ(file.FindPreset(128, 5), 4);
}

TEST(Sf2FileTest, ZonesGlobalLocalAndEmptyBags) {
    Sf2Test::Bank bank = Sf2Test::SineBank();
    // An empty first bag, then a global zone, then a local one.
    bank.instruments[0].zones = {Sf2Test::Zone{{}, std::nullopt}, Sf2Test::Zone{{Amount(G::pan, -200)}, std::nullopt},
                                 Sf2Test::Zone{{Range(G::keyRange, 10, 20), Amount(G::pan, 100)}, 0}};
    // Only an empty bag comes before the local zone here, so this instrument must end up without a
    // global zone.
    bank.instruments.push_back({"no global", {Sf2Test::Zone{{}, std::nullopt}, Sf2Test::Zone{{}, 0}}});
    LogCapture log;
    const Sf2File file(bank.Build());
    ASSERT_EQ(file.instruments.size(), 2u);
    const Sf2Instrument& first = file.instruments[0];
    // The empty bag comes first but does not count as the global zone; the second bag, with a
    // generator and no target, does.
    ASSERT_NE(first.GlobalZone(), nullptr);
    EXPECT_EQ(first.GlobalZone()->Value(G::pan), -200);
    ASSERT_EQ(first.instrumentZones.size(), 1u);
    EXPECT_EQ(first.instrumentZones[0].zone.noteLo, 10);
    EXPECT_EQ(first.instrumentZones[0].zone.noteHi, 20);
    EXPECT_EQ(file.instruments[1].GlobalZone(), nullptr);
    EXPECT_EQ(file.instruments[1].instrumentZones.size(), 1u);
}

TEST(Sf2FileTest, BadReferencesAndUnknownGeneratorsDropOnlyWhatTheyTouch) {
    Sf2Test::Bank bank = Sf2Test::SineBank({{99, 1234}, Amount(G::pan, 250)});
    // Read as a signed 16-bit number, 40000 would be -25536, and the warning checked below would
    // name the wrong sample.
    bank.instruments[0].zones.push_back(Sf2Test::Zone{{}, 40000});  // above 32767: read unsigned
    // The bank has a single instrument, number 0, so this reference leads nowhere and the zone
    // must go while the valid one stays.
    bank.presets[0].zones.push_back(Sf2Test::Zone{{}, 7});
    LogCapture log;
    const Sf2File file(bank.Build());
    ASSERT_EQ(file.instruments[0].instrumentZones.size(), 1u);
    EXPECT_EQ(file.instruments[0].instrumentZones[0].zone.Value(G::pan), 250);
    EXPECT_EQ(file.presets[0].presetZones.size(), 1u);
    const std::vector<std::string> warnings = log.Lines(LogLevel::Warning);
    // One warning for each bad reference, the instrument's before the preset's. The unknown
    // generator 99 is dropped without a message.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("sample 40000"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("instrument 7"), std::string::npos) << warnings[1];
}

TEST(Sf2FileTest, Sm24OfTheRightSizeAddsLowBytesOtherwiseFallsBack) {
    Sf2Test::Bank bank = Sf2Test::SineBank();
    bank.samples[0].frames[0] = 1;
    // One low byte is due for each frame in smpl, padding included: 2560 + 46 = 2606.
    const std::size_t frames = 64 * 40 + 46;
    {
        bank.sm24.assign(frames, 0);
        bank.sm24[0] = 128;
        LogCapture log;
        const Sf2File file(bank.Build());
        // The 16-bit value moves up by eight bits and the extra byte fills the gap: 1 * 256 + 128
        // = 384, scaled by the largest 24-bit value, 2^23 - 1.
        EXPECT_FLOAT_EQ(file.data[0], (256 + 128) / 8388607.0f);
        EXPECT_EQ(log.Lines(LogLevel::Info).front(), "24bit audio");
    }
    {
        // Three bytes short, so the low bytes cannot be matched to frames. The whole chunk is
        // ignored with one warning, and the samples keep their 16-bit values.
        bank.sm24.assign(frames - 3, 7);
        LogCapture log;
        const Sf2File file(bank.Build());
        EXPECT_FLOAT_EQ(file.data[0], 1 / 32767.0f);
        // Frame 528 is a quarter cycle past a whole one, the peak of the sine: 16384 / 32767, just
        // over 0.5.
        EXPECT_NEAR(file.data[64 * 8 + 16], 0.5f, 1e-4);
        ASSERT_EQ(log.Lines(LogLevel::Warning).size(), 1u);
    }
}

TEST(Sf2FileTest, MalformedInputFailsWithAMessage) {
    // Stays unchanged; each case below damages its own copy, so the failures do not depend on one
    // another.
    const std::vector<std::uint8_t> good = Sf2Test::SineBank().Build();
    LogCapture log;

    std::vector<std::uint8_t> notRiff = good;
    std::memcpy(notRiff.data(), "RIFX", 4);
    EXPECT_THROW(Sf2File{notRiff}, std::runtime_error);

    // A sample chunk claiming more bytes than the file holds fails before
    // anything is allocated for it.
    std::vector<std::uint8_t> hugeSmpl = good;
    // The size field follows the four-byte id. The value claims almost 4 GiB for a bank of a few
    // kilobytes.
    PatchU32(hugeSmpl, Sf2Test::FindChunk(hugeSmpl, "smpl") + 4, 0xFFFFFFF0u);
    try {
        Sf2File file(hugeSmpl);
        FAIL() << "accepted an oversized smpl chunk";
    } catch (const std::out_of_range& e) {
        // The message has to name the chunk, which shows that the size check failed and not some
        // later read.
        EXPECT_NE(std::string(e.what()).find("'smpl'"), std::string::npos) << e.what();
    }

    // Cut anywhere: always an exception, never a read past the end.
    for (std::size_t size : {std::size_t{0}, std::size_t{11}, std::size_t{60}, good.size() / 2, good.size() - 30}) {
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(size));
        EXPECT_ANY_THROW(Sf2File{cut}) << "cut at " << size;
    }

    // A bag index past the bag list.
    Sf2Test::Bank bank = Sf2Test::SineBank();
    std::vector<std::uint8_t> badBag = bank.Build();
    const long inst = Sf2Test::FindChunk(badBag, "inst");
    // Skips the 8-byte chunk header, the first 22-byte record and the terminal's 20-byte name. The
    // index goes from 1 to 50, so the one instrument claims bags 0 to 49 of a list that holds two.
    badBag[inst + 8 + 22 + 20] = 50;  // the terminal record's bag index
    EXPECT_THROW(Sf2File{badBag}, std::out_of_range);
}

TEST(Sf2FileTest, LoadNamesTheFile) {
    try {
        // The path must not exist on the machine that runs the test; the error has to repeat it so
        // a user can tell which bank failed.
        Sf2File::Load("/nonexistent/bank.sf2");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/bank.sf2"), std::string::npos);
    }
}

// Load decodes the samples from the file a block at a time; what it reads
// must be what the whole bytes give, across block boundaries and with sm24.
TEST(Sf2FileTest, LoadFromDiskReadsWhatTheBytesHold) {
    Lumavell::Testing::TempFolder folder;
    Sf2Test::Bank bank = Sf2Test::SineBank();
    // With padding this makes 100 049 frames, an odd number, so blocks of an even number of frames
    // leave a partly filled last one.
    bank.samples[0].frames = Sf2Test::Sine(100'003, 64);
    bank.samples[0].loopEnd = 100'000;
    for (const bool with24 : {false, true}) {
        bank.sm24.clear();
        if (with24) {
            // Multiplying by 7 runs through all 256 byte values before repeating, so low bytes
            // paired with the wrong frames show up unless they are off by a multiple of 256.
            for (std::size_t i = 0; i < 100'003 + 46; ++i) bank.sm24.push_back(static_cast<std::uint8_t>(i * 7));
        }
        const std::vector<std::uint8_t> bytes = bank.Build();
        const auto path = folder / (with24 ? "bank24.sf2" : "bank.sf2");
        // The stream is a temporary: it is closed at the end of the statement, so the file is
        // complete before Load opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        LogCapture log;
        const Sf2File fromBytes(bytes);
        const Sf2File fromDisk = Sf2File::Load(path);
        // Exact equality of floats is intended: both ways must scale the same integers in the same
        // manner.
        EXPECT_EQ(fromDisk.data, fromBytes.data) << "sm24 " << with24;
        EXPECT_EQ(fromDisk.name, fromBytes.name);
        ASSERT_EQ(fromDisk.presets.size(), 1u);
        EXPECT_EQ(fromDisk.sampleHeaders.size(), fromBytes.sampleHeaders.size());
        EXPECT_EQ(fromDisk.instruments[0].instrumentZones.size(), 1u);

        // A file cut inside its samples fails naming the file.
        const auto cut = folder / "cut.sf2";
        // The sample data starts at byte 90 and is 200 098 bytes long, so the cut lands inside it,
        // while the chunk headers still state the full sizes.
        std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 150'000);
        try {
            Sf2File::Load(cut);
            FAIL() << "read a cut bank";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("cut.sf2"), std::string::npos) << e.what();
        }
    }
}

TEST(Sf2FileTest, RealBanksLoad) {
    struct Case {
        const char* path;
        std::size_t presets, instruments, sampleHeaders, samples;
    };
    // The header counts include the terminal record, so 521 stands for 520 samples. The last
    // number counts frames, not bytes, padding between samples included.
    const Case cases[] = {{LUMAVELL_TIMGM6MB_SF2, 136, 210, 521, 2882168},
                          {LUMAVELL_FLUIDR3_SF2, 189, 193, 1419, 74098056}};
    LogCapture log;
    for (const Case& c : cases) {
        const Sf2File file = Sf2File::Load(c.path);
        EXPECT_EQ(file.presets.size(), c.presets) << c.path;
        EXPECT_EQ(file.instruments.size(), c.instruments) << c.path;
        EXPECT_EQ(file.sampleHeaders.size(), c.sampleHeaders) << c.path;
        EXPECT_EQ(file.data.size(), c.samples) << c.path;
        // Bank 0, preset 0 sorts before all others, so its index must be 0.
        EXPECT_EQ(file.FindPreset(0, 0), 0) << c.path;
        // The index of this preset depends on how many come before it, so the test asks just that
        // it is found.
        EXPECT_GE(file.FindPreset(128, 0), 0) << c.path;
        const std::vector<std::string> warnings = log.Lines(LogLevel::Warning);
        EXPECT_TRUE(warnings.empty()) << c.path << ": " << (warnings.empty() ? "" : warnings[0]);
    }
}
