#pragma once
// Busy MIDI traffic for the synthesizer's threading and allocation tests:
// notes on every channel (drums included), controllers, bends, program
// changes and the per-frame housekeeping, as a game frame would send them.

#include <random>
#include <vector>

#include "synth/Sf2Synth.h"

namespace Sf2Test {

// Sends `operations` main-thread operations; returns how many were note-ons.
int SendTraffic(Dozud::V3::Sf2Synth& synth, std::mt19937& random, int operations);

// Fails the test (fatally) unless the two synthesizers' active voices are in
// the same state: play position, frames rendered and filter history. A voice
// that ended keeps whatever position it had; only the sounding ones count.
void ExpectSameVoices(const Dozud::V3::Sf2Synth& grouped, const Dozud::V3::Sf2Synth& alone, int buffer);

// Sends the same busy traffic to two synthesizers for `buffers` buffers of
// every length and compares what they render: `peak` is the loudest sample of
// `alone`, `worst` the largest difference. Fails the test (fatally) when the
// two stop sounding the same voices, or when ExpectSameVoices finds a sounding
// voice in another state after a buffer.
void RenderGroupedAgainstAlone(Dozud::V3::Sf2Synth& grouped, Dozud::V3::Sf2Synth& alone, std::mt19937& random,
                               int buffers, double& peak, double& worst);

}  // namespace Sf2Test
