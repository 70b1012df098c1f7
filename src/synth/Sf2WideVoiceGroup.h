#pragma once
// Renders sixteen voices at once with AVX-512, for processors that have it:
// the filters, gains, position steps and loop wraps of all sixteen run as
// single vector operations, and only the sample reads stay one per lane. The
// four-voice group spends most of its time stepping its lanes' positions in
// scalar registers and testing them for wraps; here that is a handful of
// vector instructions for four times as many voices.
//
// Only the as-designed model (no interpolation) renders here. Every voice
// reads, filters and steps exactly as Sf2Voice::Process does for it. Its gain
// may differ in the last bits: the volume envelope is brought up to date at
// every segment start, and a group's segments end wherever any of its voices
// has an update, so the envelope's running sum rounds another way (as in the
// four-voice group). The sixteen contributions are also summed in another
// order. A null entry is a lane without a voice.

#include <span>

#include "synth/Sf2LaneSums.h"
#include "synth/Sf2Voice.h"
#include "synth/Sf2Warnings.h"

namespace Dozud::V3 {

constexpr int WIDE_GROUP_SIZE = 16;
// Leftover voices from this many on render as one wide group with empty
// lanes rather than as groups of four (measured: from five it was no faster).
constexpr int MIN_WIDE_VOICES = 9;

// Whether this processor (and its operating system) runs AVX-512, checked once.
bool WideVoiceGroupsAvailable();

// Whether these voices can render as one wide group: all as designed, all
// reading one sample array small enough for 32-bit positions.
bool FitsWideGroup(std::span<Sf2Voice* const, WIDE_GROUP_SIZE> voices);

using Sf2WideLaneSums = Sf2LaneSumsOf<WIDE_GROUP_SIZE>;

// Only where WideVoiceGroupsAvailable and FitsWideGroup say so; the buffer
// must fit the sums.
void ProcessWideVoiceGroup(std::span<Sf2Voice* const, WIDE_GROUP_SIZE> voices, std::span<float> buffer,
                           Sf2WarningRing& warnings, Sf2WideLaneSums& sums);

}  // namespace Dozud::V3
