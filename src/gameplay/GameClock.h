#pragma once
// The game clock the manager reads: the sequencer's current tick and its
// conversion of tick spans to seconds at the tempo in force. An interface so
// the judged logic can be driven tick by tick in tests; the level passes the
// sequencer through SequencerClock.

namespace Lumavell::Levels::Gameplay {

class IGameClock {
public:
    virtual ~IGameClock() = default;
    virtual float Ticks() const = 0;
    virtual void SetTicks(float ticks) = 0;
    virtual float ToSeconds(float ticks) const = 0;
};

// A clock at a fixed tempo, moved by hand.
class FixedTempoClock final : public IGameClock {
public:
    FixedTempoClock(float ticksPerBeat, float beatsPerSecond)
        : ticksPerBeat(ticksPerBeat), beatsPerSecond(beatsPerSecond) {}
    float Ticks() const override { return ticks; }
    void SetTicks(float value) override { ticks = value; }
    float ToSeconds(float span) const override { return span / (beatsPerSecond * ticksPerBeat); }
    float ToTicks(float seconds) const { return beatsPerSecond * seconds * ticksPerBeat; }
    void AdvanceTime(float seconds) { ticks += ToTicks(seconds); }

    float ticksPerBeat;
    float beatsPerSecond;
    float ticks = 0;
};

}  // namespace Lumavell::Levels::Gameplay
