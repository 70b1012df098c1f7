/*
 * Renders whole pieces to memory and judges the samples by loudness, peak, length and pitch. The
 * first test puts one MIDI file through five kinds of instrument, with the sfz one built on the
 * spot from a generated tone; the second renders a single hand-made sine note. Render takes the
 * piece and the groups made by a factory such as NesGroups, and returns interleaved stereo samples
 * with their length in seconds.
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
#include "synth/legacy/file/Sf2File.h"
#include "synth/legacy/file/SfzFile.h"
#include "synth/legacy/file/WaveFile.h"
#include "synth/legacy/render/LegacyRender.h"

using namespace Dozud;
using namespace Dozud::Synth::Instruments;

namespace {

const char* kPiece = LUMAVELL_PIANOBOOSTER_DIR "/BeginnerCourse/04-ClairDeLaLune.mid";

MidiFile ReadMidi(const std::filesystem::path& path) {
    IO::ByteStream s(Lumavell::Testing::ReadFile(path));
    return MidiFile(s);
}

struct Loudness {
    double rmsDb, peak;
    bool finite;
};
Loudness Measure(const RenderResult& r) {
    double sum = 0, peak = 0;
    // Render's own nonFinite count matters as well as the samples, so a render that counted any
    // fails even when the samples kept here are finite.
    bool finite = r.nonFinite == 0;
    for (float s : r.samples) {
        finite = finite && std::isfinite(s);
        sum += static_cast<double>(s) * s;
        peak = std::max(peak, static_cast<double>(std::abs(s)));
    }
    // 1e-30 keeps the logarithm of silence finite, at -300 dB, and the count of at least 1 avoids
    // dividing by zero on an empty render.
    return {10 * std::log10(sum / std::max<std::size_t>(1, r.samples.size()) + 1e-30), peak, finite};
}

// A one-second sine sample and an instrument that loops it over all keys.
std::filesystem::path WriteSfz(const Lumavell::Testing::TempFolder& dir) {
    File::Wave::WaveFile tone(1, 22050, 2);
    // 261.63 Hz is key 60, the pitch_keycenter written below, so the region plays at its natural
    // speed on that key.
    for (int i = 0; i < 22050; ++i) tone.Samples.push_back(0.5 * std::sin(2 * 3.14159265358979 * 261.63 * i / 22050));
    tone.BuildData();
    IO::ByteStream out;
    tone.Write(out);
    std::filesystem::create_directories(dir / "samples");
    std::ofstream(dir / "samples/tone.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(out.Data().data()), static_cast<std::streamsize>(out.Length()));
    std::ofstream(dir / "inst.sfz")
        << "<group> ampeg_release=0.2\n"
           "<region> sample=samples/tone.wav pitch_keycenter=60 loop_start=0 loop_end=21800\n";
    return dir / "inst.sfz";
}

}  // namespace

TEST(LegacyRender, EveryVoiceKindPlaysARealPieceAudiblyWithoutClipping) {
    if (!std::filesystem::exists(kPiece)) GTEST_SKIP() << kPiece << " is not installed";
    Lumavell::Testing::LogCapture log;
    Lumavell::Testing::TempFolder dir;
    MidiFile midi = ReadMidi(kPiece);
    IO::ByteStream bankBytes(Lumavell::Testing::ReadFile(LUMAVELL_TIMGM6MB_SF2));
    File::Sf2::Sf2File bank(bankBytes);
    const auto sfzPath = WriteSfz(dir);
    std::ifstream sfzText(sfzPath);
    // The sample path in the text is relative, so SfzGroups below also gets the folder.
    File::Sfz::SfzFile sfz(std::string(std::istreambuf_iterator<char>(sfzText), {}));

    struct Kind {
        const char* name;
        Groups groups;
    } kinds[] = {{"sine", SineGroups()},
                 {"fm", FmGroups(nullptr)},
                 {"nes", NesGroups(midi)},
                 {"sf2", Sf2Groups(bank, midi)},
                 {"sfz", SfzGroups(sfz, dir.path())}};
    for (auto& kind : kinds) {
        RenderResult r = Render(midi, kind.groups, 22050);
        Loudness l = Measure(r);
        EXPECT_TRUE(l.finite) << kind.name;
        // A silent kind would pass the finite and peak checks; this floor catches it.
        EXPECT_GT(l.rmsDb, -45) << kind.name;
        EXPECT_LE(l.peak, 0.8915) << kind.name;
        EXPECT_GT(r.seconds, midi.LengthInSecondsNow() - 1) << kind.name;
    }
}

TEST(LegacyRender, ASineNotePlaysItsPitchAndEndsWithItsRelease) {
    using LegacyTest::Bytes;
    // 0x83 0x00 is 3 * 128 = 384 ticks, one beat of this header; with no tempo event that is half
    // a second.
    Bytes track = {0x00, 0x90, 69, 100, 0x83, 0x00, 0x80, 69, 0, 0x00, 0xFF, 0x2F, 0x00};  // one beat of A4
    auto bytes = LegacyTest::Concat({LegacyTest::Header(0, 1, 384), LegacyTest::Chunk("MTrk", track)});
    IO::ByteStream s(bytes);
    MidiFile midi(s);
    RenderResult r = Render(midi, SineGroups(), 8000, 64, 2);
    int crossings = 0;
    // 8000 / 2 * 2 values are 4000 stereo frames, half a second at this rate; steps of 2 stay on
    // the left channel.
    for (std::size_t i = 2; i < 8000 / 2 * 2 && i < r.samples.size(); i += 2)
        crossings += (r.samples[i - 2] < 0 && r.samples[i] >= 0) ? 1 : 0;
    EXPECT_NEAR(crossings, 220, 2);  // half a second of 440 Hz
    // The note lasts half a second and releases over 0.2 s; rendering stops
    // once the voice is done, well before the two-second tail.
    EXPECT_LT(r.seconds, 1.5);
}
