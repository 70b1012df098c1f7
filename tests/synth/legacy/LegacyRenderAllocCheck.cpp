// Rendering with fixed voice pools allocates nothing once the mixer is set
// up: the sequencer, the mixer, the voices and the scratch buffers all work
// in what they were given. This binary links the counting allocator, so it
// stands apart from the other legacy tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/CountingAllocator.h"
#include "support/ReadFile.h"
#include "synth/legacy/file/Sf2File.h"
#include "synth/legacy/midi/MidiSequencer.h"
#include "synth/legacy/render/LegacyInstruments.h"
#include "synth/legacy/voice/MidiMix.h"
#include "synth/legacy/voice/SynthConfig.h"
#include "toolkit/Log.h"

using namespace Dozud;
using namespace Dozud::Synth;

TEST(LegacyRenderAlloc, PlayingAPieceAllocatesNothingAfterSetUp) {
    const char* piece = LUMAVELL_PIANOBOOSTER_DIR "/BeginnerCourse/04-ClairDeLaLune.mid";
    if (!std::filesystem::exists(piece)) GTEST_SKIP() << piece << " is not installed";
    Systemf::Log::SetEcho(false);
    IO::ByteStream midiBytes(Lumavell::Testing::ReadFile(piece));
    MidiFile midi(midiBytes);
    IO::ByteStream bankBytes(Lumavell::Testing::ReadFile(LUMAVELL_TIMGM6MB_SF2));
    File::Sf2::Sf2File bank(bankBytes);

    for (auto groups : {Instruments::NesGroups(midi), Instruments::Sf2Groups(bank, midi), Instruments::SineGroups()}) {
        constexpr int kFrames = 256;
        SynthConfig::Init(22050, kFrames);
        MidiMix mix;
        mix.Synths = groups;
        mix.Init(22050);
        Synth::Sequencer::MidiSequencer sequencer;
        sequencer.Init(22050);
        sequencer.SetFile(&midi);
        sequencer.OnProcessMidiEvent.Subscribe([&mix](const MidiEvent& e) { mix.MidiEventHandler(e); });
        std::vector<float> buffer(kFrames * 2);

        Lumavell::Testing::AllocationCounter allocations;
        int buffers = 0;
        while (!sequencer.IsFinished()) {
            sequencer.AdvanceSamples(kFrames);
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            mix.Process(buffer);
            ++buffers;
        }
        EXPECT_GT(buffers, 100);
        EXPECT_EQ(allocations.Count(), 0);
    }
}
