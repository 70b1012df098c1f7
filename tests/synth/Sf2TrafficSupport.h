#pragma once
// Busy MIDI traffic for the synthesizer's threading and allocation tests:
// notes on every channel (drums included), controllers, bends, program
// changes and the per-frame housekeeping, as a game frame would send them.

#include <random>

#include "synth/Sf2Synth.h"

namespace Sf2Test {

// Sends `operations` main-thread operations; returns how many were note-ons.
int SendTraffic(Dozud::V3::Sf2Synth& synth, std::mt19937& random, int operations);

}  // namespace Sf2Test
