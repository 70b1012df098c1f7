#include "synth/OfflineRenderer.h"

#include <gtest/gtest.h>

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
    const RenderStats stats = RenderPiece(sequencer, synth, options, {[&] {
                                                                         synth.DrainWarnings();
                                                                         return synth.ActiveVoiceCount();
                                                                     }, {}, {}});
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
    const RenderStats stats = RenderPiece(sequencer, synth, options, {[&] {
                                                                         synth.Panic();
                                                                         synth.DrainWarnings();
                                                                         return synth.SoundingVoiceCount();
                                                                     }, {}, {}});
    EXPECT_TRUE(stats.stoppedAtLimit);
    EXPECT_EQ(stats.nonFinite, 0u);
    EXPECT_GT(stats.peak, 0.05f);
    EXPECT_EQ(stats.clipped, 0u);
    EXPECT_GT(stats.maxVoices, 4);
}
