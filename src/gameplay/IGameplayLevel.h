#pragma once
// What the gameplay manager needs from the level that hosts it: the clock,
// the piece, the canvas, the view, and the sounds of hit notes.

#include <span>
#include <vector>

#include "gameplay/BlockInfo.h"
#include "gameplay/GameClock.h"
#include "gameplay/GameplayView.h"

namespace Lumavell::Levels::Gameplay {

class IGameplayLevel {
public:
    virtual ~IGameplayLevel() = default;

    virtual IGameClock& Clock() = 0;
    virtual float TicksPerBeat() const = 0;
    virtual float CanvasWidth() const = 0;
    virtual float CanvasHeight() const = 0;
    // The sequences the player plays.
    virtual std::span<const Sequence* const> GameSequences() const = 0;
    // Notes left out of the chart: one more background sequence, sorted by
    // start tick and key. The notes belong to the piece's collection.
    virtual void AddBackgroundNotes(std::span<const Note* const> notes) = 0;
    virtual IGameplayView& View() = 0;

    // A hit note: sounds until its end (stopped by the level's schedule).
    virtual void PlayBackgroundNote(const Note& note) = 0;
    // The held sound of a long block, started at the head and stopped at a completed tail.
    virtual void StartNote(const Note& note) = 0;
    virtual void StopNote(const Note& note) = 0;
};

}  // namespace Lumavell::Levels::Gameplay
