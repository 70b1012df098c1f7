#pragma once
// Renders a legacy MidiFile through a MidiMix of voice groups into stereo
// samples, the way the legacy sequencer and mixer are meant to be driven.

#include <functional>
#include <vector>

#include "synth/legacy/midi/MidiFile.h"
#include "synth/legacy/render/LegacyInstruments.h"
#include "synth/legacy/voice/MidiMix.h"

namespace Dozud::Synth::Instruments {

struct RenderResult {
    std::vector<float> samples;  // interleaved stereo
    double seconds = 0;
    double peak = 0;        // before any normalising
    int nonFinite = 0;      // samples that were NaN or infinite, written as 0
    double normalised = 1;  // the gain applied so the peak stays below full scale
};

// Plays the file to its end and lets the voices ring out (at most
// `tailSeconds` more); `progress` hears the seconds rendered now and then.
RenderResult Render(const MidiFile& file, const Groups& groups, double sampleRate, int bufferFrames = 512,
                    double tailSeconds = 5, const std::function<void(double)>& progress = {});

}  // namespace Dozud::Synth::Instruments
