#pragma once
// The level's game clock: the sequencer's position and tempo.

#include "gameplay/GameClock.h"
#include "synth/MidiSequencer.h"

namespace Lumavell::Levels::Gameplay {

class SequencerClock final : public IGameClock {
public:
    explicit SequencerClock(Dozud::V3::MidiSequencer& sequencer) : sequencer(sequencer) {}
    float Ticks() const override { return sequencer.ticks; }
    void SetTicks(float ticks) override { sequencer.ticks = ticks; }
    float ToSeconds(float ticks) const override { return sequencer.ToSeconds(ticks); }

private:
    Dozud::V3::MidiSequencer& sequencer;
};

}  // namespace Lumavell::Levels::Gameplay
