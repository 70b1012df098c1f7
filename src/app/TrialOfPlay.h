#pragma once
// The trial the service receives for a reported play, or none: a play is
// uploaded when scoring allows it (an allowed speed and the default judge
// windows, never autoplay) and it was a MIDI file's, not the built-in test
// piece's.

#include <optional>

#include "gameplay/Scoring.h"
#include "music/MidiFile.h"
#include "net/Trial.h"

namespace Lumavell::Levels {

std::optional<Net::Trial> TrialOfPlay(const Gameplay::PlayResult& result, const Dozud::V3::MidiFile* midiFile);

}  // namespace Lumavell::Levels
