/*
 * Passes position reads, seeks and tick conversion straight to the MIDI sequencer and keeps no
 * time of its own, so the two cannot drift apart.
 */
#pragma once
// The level's game clock: the sequencer's position and tempo.

#include "gameplay/GameClock.h"
#include "synth/MidiSequencer.h"

namespace Lumavell::Levels::Gameplay {

class SequencerClock final : public IGameClock {
public:
    explicit SequencerClock(Dozud::V3::MidiSequencer& sequencer) : sequencer_(sequencer) {}
    float Ticks() const override { return sequencer_.ticks; }
    void SetTicks(float ticks) override { sequencer_.ticks = ticks; }
    float ToSeconds(float ticks) const override { return sequencer_.ToSeconds(ticks); }

private:
    // Not owned: the sequencer must outlive this clock.
    Dozud::V3::MidiSequencer& sequencer_;
};

}  // namespace Lumavell::Levels::Gameplay
