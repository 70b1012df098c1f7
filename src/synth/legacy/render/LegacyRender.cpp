/*
 * Renders a whole MIDI file offline, one buffer at a time. The sequencer sends its events to the
 * mix through a subscription, then the mix fills the buffer, until the file is over and its voices
 * have died away or the tail runs out. The collected samples are cleaned of bad values and turned
 * down if they are too loud.
 */
#include "synth/legacy/render/LegacyRender.h"

#include <algorithm>
#include <cmath>

#include "synth/legacy/midi/MidiSequencer.h"
#include "synth/legacy/voice/SynthConfig.h"

namespace Dozud::Synth::Instruments {

namespace {
constexpr double kCeiling = 0.891;  // -1 dBFS
}

RenderResult Render(const MidiFile& file, const Groups& groups, double sampleRate, int bufferFrames, double tailSeconds,
                    const std::function<void(double)>& progress) {
    // Goes first because it sets the global settings that voice code reads, such as the buffer
    // size BufferControl allocates by.
    SynthConfig::Init(sampleRate, bufferFrames);
    MidiMix mix;
    mix.Synths = groups;
    mix.Init(sampleRate);
    Sequencer::MidiSequencer sequencer;
    sequencer.Init(sampleRate);
    sequencer.SetFile(&file);
    sequencer.OnProcessMidiEvent.Subscribe([&mix](const MidiEvent& e) { mix.MidiEventHandler(e); });

    RenderResult result;
    result.samples.reserve(
        static_cast<std::size_t>((file.LengthInSecondsNow() + tailSeconds) * sampleRate + bufferFrames) * 2);
    std::vector<float> buffer(static_cast<std::size_t>(bufferFrames) * 2);
    // With 5 s at 44100 Hz and 512 frames this is 430 + 1, so at least one buffer follows the end.
    const std::size_t tailBuffers = static_cast<std::size_t>(tailSeconds * sampleRate / bufferFrames) + 1;
    std::size_t buffersPastEnd = 0, rendered = 0;
    const std::size_t progressEvery = static_cast<std::size_t>(10 * sampleRate / bufferFrames) + 1;
    while (buffersPastEnd < tailBuffers) {
        // Events for this stretch must reach the mix before it renders the stretch.
        sequencer.AdvanceSamples(bufferFrames);
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        mix.Process(buffer);
        result.samples.insert(result.samples.end(), buffer.begin(), buffer.end());
        ++rendered;
        if (sequencer.IsFinished()) {
            if (mix.ActiveCount == 0 && !mix.VoiceListDirty) break;
            ++buffersPastEnd;
        }
        if (progress && rendered % progressEvery == 0)
            progress(rendered * static_cast<double>(bufferFrames) / sampleRate);
    }
    for (float& s : result.samples) {
        // Cleared before the peak is taken, since one infinite sample would scale all the others
        // to nothing.
        if (!std::isfinite(s)) {
            s = 0;
            ++result.nonFinite;
        }
        result.peak = std::max(result.peak, static_cast<double>(std::abs(s)));
    }
    if (result.peak > kCeiling) {
        // Only ever turns down: a peak of 1.782 gives a gain of 0.5.
        result.normalised = kCeiling / result.peak;
        for (float& s : result.samples) s = static_cast<float>(s * result.normalised);
    }
    result.seconds = static_cast<double>(result.samples.size() / 2) / sampleRate;
    return result;
}

}  // namespace Dozud::Synth::Instruments
