// SoundFont modulators: sources and curves, which modulators a voice hears
// (defaults, replacement, preset amounts added), damaged lists, and what a
// player hears when the mod wheel or channel pressure moves.
#include "synth/Sf2Modulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Sf2BankSupport.h"
#include "support/LogCapture.h"
#include "synth/Sf2File.h"
#include "synth/Sf2Synth.h"
#include "toolkit/Log.h"

using namespace Dozud::V3;
using Lumavell::Testing::LogCapture;
using G = GeneratorType;

namespace {

constexpr auto VIB = static_cast<std::uint16_t>(G::vibLfoToPitch);
constexpr auto ATT = static_cast<std::uint16_t>(G::initialAttenuation);
constexpr auto FC = static_cast<std::uint16_t>(G::initialFilterFc);

Sf2Modulator Mod(std::uint16_t src, std::uint16_t dest, int amount, std::uint16_t amtSrc = 0, std::uint16_t trans = 0) {
    return {src, dest, static_cast<std::int16_t>(amount), amtSrc, trans};
}

double Db(double gain) { return 20 * std::log10(gain); }

Sf2Synth::Options Standard() {
    Sf2Synth::Options options;
    options.quality = Sf2Quality::Standard;
    return options;
}

std::vector<float> Render(Sf2Synth& synth, int frames) {
    std::vector<float> out(static_cast<std::size_t>(2 * frames), 0.0f);
    for (int at = 0; at < frames; at += 512) {
        const int n = std::min(512, frames - at);
        synth.Process(std::span<float>(out).subspan(static_cast<std::size_t>(2 * at), static_cast<std::size_t>(2 * n)));
    }
    return out;
}

double Rms(const std::vector<float>& out) {
    double sum = 0;
    for (std::size_t i = 0; i < out.size(); i += 2) sum += static_cast<double>(out[i]) * out[i];
    return std::sqrt(sum / static_cast<double>(out.size() / 2));
}

// The longest over the shortest cycle of the left channel, by upward zero
// crossings: 1 for a steady tone, 2^(2d/1200) for a vibrato of +-d cents.
double PeriodSpread(const std::vector<float>& out) {
    std::vector<double> crossings;
    for (std::size_t i = 2; i < out.size(); i += 2) {
        const float a = out[i - 2], b = out[i];
        if (a < 0 && b >= 0) crossings.push_back(static_cast<double>(i / 2) - b / (b - a));
    }
    double shortest = 1e9, longest = 0;
    for (std::size_t i = 1; i < crossings.size(); ++i) {
        const double period = crossings[i] - crossings[i - 1];
        shortest = std::min(shortest, period);
        longest = std::max(longest, period);
    }
    return longest / shortest;
}

}  // namespace

TEST(Sf2ModulatorTest, SourcesMapTheirControllerThroughDirectionPolarityAndCurve) {
    Sf2ControllerState state;
    state.cc[1] = 64;
    state.cc[74] = 127;
    state.channelPressure = 127;
    state.polyPressure[60] = 127;
    state.pitchWheel = 0;
    const double concave64 = -(40.0 / 96) * std::log10(64.0 / 127);  // negative concave velocity at 64
    struct Case {
        std::uint16_t source;
        std::uint8_t velocity;
        double expected;
    };
    const Case cases[] = {
        {0x0000, 100, 1},  // no controller
        {0x0002, 127, 1},
        {0x0002, 0, 0},  // velocity, linear
        {0x0502, 64, concave64},
        {0x0502, 127, 0},                                         // velocity, negative concave
        {0x0502, 0, 1},                                           // ... at its top
        {0x0003, 100, 60.0 / 127},                                // key
        {0x0081, 100, 64.0 / 127},                                // CC1, linear
        {0x0881, 100, 1 + (40.0 / 96) * std::log10(64.0 / 127)},  // CC1, convex
        {0x0C81, 100, 1},
        {0x0D81, 100, 0},   // CC1 64, switch and reversed switch
        {0x0F81, 100, -1},  // CC1 64 reversed, bipolar switch
        {0x02CA, 100, 1},   // CC74 127, bipolar linear
        {0x000D, 100, 1},
        {0x000A, 100, 1},   // channel and poly pressure
        {0x020E, 100, -1},  // pitch wheel at its bottom, bipolar
        {0x030E, 100, 1},   // ... reversed
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Sf2Modulation::SourceValue(c.source, state, 60, c.velocity), c.expected, 1e-5)
            << std::hex << c.source << std::dec << " velocity " << int{c.velocity};
    }
    // The amount source scales the primary, then the transform.
    Sf2ActiveModulator m{0x0202, 0x0081, static_cast<std::uint8_t>(FC), false, 0, -1000};
    EXPECT_NEAR(Sf2Modulation::Evaluate(m, state, 60, 0), 1000 * 64.0 / 127, 1e-3);
    m.absolute = true;
    EXPECT_NEAR(Sf2Modulation::Evaluate(m, state, 60, 127), 1000 * 64.0 / 127, 1e-3);
}

TEST(Sf2ModulatorTest, ModulatorsOutsideTheFormatAreIgnored) {
    EXPECT_TRUE(Sf2Modulation::Usable(Mod(0x0081, VIB, 50)));
    const Sf2Modulator unusable[] = {
        Mod(0x0081, VIB | 0x8000, 50),  // linked to another modulator
        Mod(0x007F, VIB, 50),           // the link source
        Mod(0x0081, VIB, 50, 0, 1),     // unknown transform
        Mod(0x0080, VIB, 50),           // CC0: bank select
        Mod(0x00A6, VIB, 50),           // CC38: an LSB
        Mod(0x0005, VIB, 50),           // unknown general controller
        Mod(0x1081, VIB, 50),           // curve 4
        Mod(0x0081, VIB, 50, 0x00FB),   // amount source CC123: a channel mode message
        Mod(0x0081, 43, 50),            // keyRange
        Mod(0x0081, 60, 50),            // past the generators
    };
    for (const Sf2Modulator& m : unusable) {
        EXPECT_FALSE(Sf2Modulation::Usable(m)) << std::hex << m.src << " " << m.dest << " " << m.amtSrc;
    }
}

TEST(Sf2ModulatorTest, StoredModulatorsReplaceIdenticalOnesAtTheInstrumentLevelAndAddAtThePreset) {
    // Every case reads the sum at velocity 64 with the mod wheel at 127.
    struct Case {
        const char* name;
        std::vector<Sf2Modulator> iGlobal, iLocal, pGlobal, pLocal;
        std::uint16_t dest;
        double amountSeen;  // the amount the sum at this state comes from
        double source;      // its source value
    };
    const double concave64 = -(40.0 / 96) * std::log10(64.0 / 127);
    const double linear64 = 1 - 64.0 / 127;
    const Case cases[] = {
        {"defaults", {}, {}, {}, {}, ATT, 960, concave64},
        {"default filter", {}, {}, {}, {}, FC, -2400, linear64},
        {"default wheel", {}, {}, {}, {}, VIB, 50, 1},
        {"instrument local replaces the default", {}, {Mod(0x0502, ATT, 480)}, {}, {}, ATT, 480, concave64},
        {"instrument global replaces the default", {Mod(0x0502, ATT, 480)}, {}, {}, {}, ATT, 480, concave64},
        {"local supersedes global", {Mod(0x0502, ATT, 480)}, {Mod(0x0502, ATT, 200)}, {}, {}, ATT, 200, concave64},
        {"preset adds to the default", {}, {}, {}, {Mod(0x0502, ATT, 100)}, ATT, 1060, concave64},
        {"preset local supersedes preset global",
         {},
         {},
         {Mod(0x0502, ATT, 100)},
         {Mod(0x0502, ATT, 50)},
         ATT,
         1010,
         concave64},
        {"preset adds to the instrument's", {}, {Mod(0x0081, VIB, 100)}, {}, {Mod(0x0081, VIB, 30)}, VIB, 130, 1},
        {"first of two identical in one zone", {}, {Mod(0x0081, VIB, 10), Mod(0x0081, VIB, 20)}, {}, {}, VIB, 10, 1},
        // Another amount source (TimGM6mb's reversed velocity switch) is
        // another modulator: amount 0 adds nothing and the default stays.
        {"other amount source stays apart", {}, {Mod(0x0102, FC, 0, 0x0D02)}, {}, {}, FC, -2400, linear64},
        {"the default's own switch replaces it", {}, {Mod(0x0102, FC, 0, 0x0C02)}, {}, {}, FC, 0, linear64},
        {"unusable ones replace nothing", {}, {Mod(0x0081, VIB | 0x8000, 0)}, {}, {}, VIB, 50, 1},
        {"replaced by one that reverses it", {}, {Mod(0x0081, VIB, -50)}, {}, {}, VIB, -50, 1},
    };
    Sf2ControllerState state;
    state.cc[1] = 127;
    for (const Case& c : cases) {
        Sf2ModulatorList list;
        list.SetDefaults();
        list.Override(c.iGlobal);
        list.Override(c.iLocal);
        Sf2ModulatorList preset;
        preset.Override(c.pGlobal);
        preset.Override(c.pLocal);
        list.Add(preset);
        std::array<float, 64> deltas{};
        Sf2LiveModulators live;
        list.Evaluate(state, 60, 64, deltas, live);
        EXPECT_NEAR(deltas[c.dest], c.amountSeen * c.source, 1e-2) << c.name;
    }
    // The default darkens only notes struck at 64 or more.
    {
        Sf2ModulatorList list;
        list.SetDefaults();
        std::array<float, 64> deltas{};
        Sf2LiveModulators live;
        list.Evaluate(state, 60, 63, deltas, live);
        EXPECT_EQ(deltas[FC], 0.0f);
    }
    // The absolute transform makes a different modulator, added beside the default.
    Sf2ModulatorList list;
    list.SetDefaults();
    list.Override(std::vector{Mod(0x0081, VIB, 50, 0, 2)});
    EXPECT_EQ(list.Items().size(), Sf2Modulation::Defaults().size() + 1);
}

TEST(Sf2ModulatorTest, TheFileKeepsEachZonesModulatorsAndSkipsDamagedLists) {
    Sf2Test::Bank bank = Sf2Test::SineBank();
    bank.instruments[0].zones.insert(bank.instruments[0].zones.begin(),
                                     Sf2Test::Zone{{}, std::nullopt, {Mod(0x000D, ATT, 300)}});
    bank.instruments[0].zones[1].mods = {Mod(0x0081, VIB, 120), Mod(0x0502, ATT, 480)};
    bank.presets[0].zones[0].mods = {Mod(0x0081, VIB, 30)};
    LogCapture log;
    {
        const Sf2File file(bank.Build());
        const Sf2Instrument& instrument = file.instruments[0];
        ASSERT_EQ(instrument.globalMods.size(), 1u);  // a global zone of modulators only
        EXPECT_FALSE(instrument.hasGlobalZone);
        EXPECT_EQ(instrument.globalMods[0].src, 0x000D);
        ASSERT_EQ(instrument.instrumentZones.size(), 1u);
        ASSERT_EQ(instrument.instrumentZones[0].mods.size(), 2u);
        EXPECT_EQ(instrument.instrumentZones[0].mods[1].amount, 480);
        ASSERT_EQ(file.presets[0].presetZones[0].mods.size(), 1u);
        EXPECT_EQ(file.presets[0].presetZones[0].mods[0].amount, 30);
    }
    EXPECT_TRUE(log.Lines(Systemf::LogLevel::Warning).empty());

    // ibag's second bag claims modulators far past the list, the first runs
    // backwards: both zones lose their modulators, the bank still plays.
    std::vector<std::uint8_t> bytes = bank.Build();
    const long ibag = Sf2Test::FindChunk(bytes, "ibag") + 8;
    const std::uint16_t far = 900, back = 2;
    std::memcpy(&bytes[static_cast<std::size_t>(ibag + 2)], &back, 2);
    std::memcpy(&bytes[static_cast<std::size_t>(ibag + 4 + 2)], &far, 2);
    auto file = std::make_shared<const Sf2File>(bytes);
    EXPECT_TRUE(file->instruments[0].globalMods.empty());
    EXPECT_TRUE(file->instruments[0].instrumentZones[0].mods.empty());
    EXPECT_EQ(file->presets[0].presetZones[0].mods.size(), 1u);
    const auto warnings = log.Text(Systemf::LogLevel::Warning);
    EXPECT_NE(warnings.find("instrument bags: 2 list modulators outside"), std::string::npos) << warnings;
    Sf2Synth synth(file, 44100, 8, Standard());
    synth.NoteOn(0, 60, 100);
    EXPECT_GT(Rms(Render(synth, 4096)), 0.01);
}

TEST(Sf2ModulatorTest, TheModWheelOpensAVibratoOnASoundingNote) {
    // The bank's own wheel modulator replaces the default's 50 cents with 200.
    Sf2Test::Bank bank = Sf2Test::SineBank();
    bank.instruments[0].zones[0].mods = {Mod(0x0081, VIB, 200)};
    LogCapture quiet;
    auto file = Sf2Test::Load(bank);
    auto spread = [&](Sf2Synth::Options options, std::uint8_t wheelAtStart) {
        Sf2Synth synth(file, 44100, 8, options);
        synth.Controller(0, 1, wheelAtStart);
        synth.NoteOn(0, 60, 127);
        const double before = PeriodSpread(Render(synth, 11025));
        synth.Controller(0, 1, 127);
        Render(synth, 512);  // the next control update
        const double after = PeriodSpread(Render(synth, 11025));
        return std::pair{before, after};
    };
    const double full = std::pow(2.0, 400 / 1200.0);  // +-200 cents
    const auto [still, moved] = spread(Standard(), 0);
    EXPECT_LT(still, 1.01);
    EXPECT_NEAR(moved, full, 0.03);
    // A note struck with the wheel already up starts with its vibrato.
    const auto [up, stays] = spread(Standard(), 127);
    EXPECT_NEAR(up, full, 0.03);
    EXPECT_NEAR(stays, full, 0.03);
    // The as-designed model has no modulators: the wheel changes nothing.
    const auto [designedBefore, designedAfter] = spread(Sf2Synth::Options{}, 0);
    EXPECT_LT(designedBefore, 1.01);
    EXPECT_LT(designedAfter, 1.01);
}

TEST(Sf2ModulatorTest, ChannelPressureSwellsASoundingNoteWithoutAStep) {
    // Pressure from 0 to 127 lifts 24 dB of attenuation (negative linear source).
    Sf2Test::Bank bank = Sf2Test::SineBank();
    bank.presets[0].zones[0].mods = {Mod(0x010D, ATT, 240)};
    LogCapture quiet;
    auto file = Sf2Test::Load(bank);
    Sf2Synth synth(file, 44100, 8, Standard());
    synth.NoteOn(0, 60, 127);
    Render(synth, 4096);
    const double soft = Rms(Render(synth, 8192));
    synth.ChannelPressure(0, 127);
    const std::vector<float> swell = Render(synth, 1024);
    const double loud = Rms(Render(synth, 8192));
    EXPECT_NEAR(Db(loud / soft), 24, 0.3);
    // The gain moves along a ramp: no frame-to-frame jump larger than the
    // loud sine's own largest step (2 pi / 64 of its amplitude) and a bit.
    double largest = 0;
    for (std::size_t i = 2; i < swell.size(); i += 2) {
        largest = std::max(largest, std::fabs(static_cast<double>(swell[i]) - swell[i - 2]));
    }
    EXPECT_LT(largest, 1.2 * loud * std::sqrt(2.0) * 2 * M_PI / 64);

    // Pressure on another channel does nothing here.
    synth.ChannelPressure(1, 0);
    EXPECT_NEAR(Db(Rms(Render(synth, 8192)) / loud), 0, 0.1);
}
