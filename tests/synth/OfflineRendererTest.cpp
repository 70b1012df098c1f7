#include "synth/OfflineRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/ReadFile.h"
#include "synth/MidiSynth.h"
#include "synth/Sf2File.h"
#include "synth/Sf2Synth.h"

using namespace Dozud::V3;
using Lumavell::Testing::ReadFile;

TEST(OfflineRendererTest, ARealPieceThroughTheSimpleSynthIsAudibleAndFinite) {
    const auto path = std::filesystem::path(LUMAVELL_PLANETBLUPI_DIR) / "music001.mid";
    MidiFile file(ReadFile(path));
    const double seconds = PieceSeconds(file);
    ASSERT_GT(seconds, 10.0);

    MidiSynth synth(11025, 64);
    synth.SetVolume(-8);
    MidiSequencer sequencer(file, synth);
    RenderOptions options;
    options.sampleRate = 11025;
    options.bufferFrames = 512;
    const RenderStats stats = RenderPiece(sequencer, synth, options,
                                          {[&] {
                                               synth.DrainWarnings();
                                               return synth.ActiveVoiceCount();
                                           },
                                           {},
                                           {}});
    EXPECT_TRUE(sequencer.isFinished);
    EXPECT_EQ(stats.nonFinite, 0u);
    EXPECT_GT(stats.peak, 0.05f);
    EXPECT_GT(stats.maxVoices, 1);
    EXPECT_FALSE(stats.stoppedAtLimit);
    // The render covers the piece plus at most the tail.
    EXPECT_NEAR(static_cast<double>(stats.frames) / options.sampleRate, seconds, options.maxTailSeconds + 0.1);
}

TEST(OfflineRendererTest, TheOpeningOfARealPieceThroughTheSoundFontIsAudibleAndFinite) {
    MidiFile file(ReadFile(std::filesystem::path(LUMAVELL_PLANETBLUPI_DIR) / "music005.mid"));
    auto bank = std::make_shared<const Sf2File>(Sf2File::Load(LUMAVELL_TIMGM6MB_SF2));
    Sf2Synth synth(bank, 22050, 128);
    synth.SetVolume(-8);
    MidiSequencer sequencer(file, synth);
    RenderOptions options;
    options.sampleRate = 22050;
    options.maxSeconds = 20;
    const RenderStats stats = RenderPiece(sequencer, synth, options,
                                          {[&] {
                                               synth.Panic();
                                               synth.DrainWarnings();
                                               return synth.SoundingVoiceCount();
                                           },
                                           {},
                                           {}});
    EXPECT_TRUE(stats.stoppedAtLimit);
    EXPECT_EQ(stats.nonFinite, 0u);
    EXPECT_GT(stats.peak, 0.05f);
    EXPECT_EQ(stats.clipped, 0u);
    EXPECT_GT(stats.maxVoices, 4);
}

namespace {

// Counts the frames it renders and notes the frame at which each note-on came.
struct FrameCountingSynth : IMidiSynth {
    std::uint64_t frames = 0;
    std::vector<std::uint64_t> onsets;
    void NoteOff(int, std::uint8_t, std::uint8_t) override {}
    void NoteOn(int, std::uint8_t, std::uint8_t velocity) override {
        if (velocity > 0) onsets.push_back(frames);
    }
    void Controller(int, std::uint8_t, std::uint8_t) override {}
    void ProgramChange(int, std::uint8_t) override {}
    void PitchBend(int, std::uint8_t, std::uint8_t) override {}
    void Reset() override {}
    void SetVolume(float) override {}
    void Process(std::span<float> buffer) override { frames += buffer.size() / 2; }
};

}  // namespace

TEST(OfflineRendererTest, AnHourOfMetronomeEndsOnTime) {
    // 100 beats a minute (600 000 us, whose ticks are no binary fraction of
    // a second), 480 ticks a beat, a one-tick click on every beat for an hour.
    constexpr int BEATS = 6000;
    std::vector<std::uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0};
    for (int beat = 0; beat < BEATS; ++beat) {
        // Delta 0 (or 479 after the previous click's off: 0x83 0x5F), on, delta 1, off.
        if (beat == 0) track.push_back(0x00);
        else track.insert(track.end(), {0x83, 0x5F});
        track.insert(track.end(), {0x99, 37, 100, 0x01, 0x89, 37, 0});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    for (int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<std::uint8_t>(track.size() >> shift));
    bytes.insert(bytes.end(), track.begin(), track.end());
    MidiFile file(bytes);

    struct Case {
        int eventFrames;
        double earliest, latest;  // an onset's frame less its exact time
    };
    // Cut at events, a click starts on the first frame of the grid at or
    // after its time; all at once, at the start of the buffer its advance
    // falls in: about a buffer early.
    for (const Case c : {Case{16, 0, 16}, Case{1, 0, 1}, Case{0, -2 * 256, 0}}) {
        FrameCountingSynth synth;
        MidiSequencer sequencer(file, synth);
        RenderOptions options;
        options.sampleRate = 11025;  // fewer frames to count; the steps per buffer are as inexact
        options.bufferFrames = 256;
        options.eventFrames = c.eventFrames;
        const RenderStats stats = RenderPiece(sequencer, synth, options, {[] { return 0; }, {}, {}});
        ASSERT_EQ(synth.onsets.size(), static_cast<std::size_t>(BEATS));
        double earliest = 1e9, latest = -1e9;
        for (int beat = 0; beat < BEATS; ++beat) {
            const double off = static_cast<double>(synth.onsets[static_cast<std::size_t>(beat)]) - beat * 0.6 * 11025;
            earliest = std::min(earliest, off);
            latest = std::max(latest, off);
        }
        EXPECT_GE(earliest, c.earliest - 1e-6) << "grid " << c.eventFrames;
        EXPECT_LE(latest, c.latest + 1e-6) << "grid " << c.eventFrames;
        const double end = (BEATS - 1) * 0.6 * options.sampleRate + 1.0 / 480 * 0.6 * options.sampleRate;
        EXPECT_NEAR(static_cast<double>(stats.frames), end, 2 * options.bufferFrames);
    }
}
