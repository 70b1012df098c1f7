#pragma once
// What the judged logic tells the screen. The gameplay level implements it and
// draws; tests implement it to record. Per-frame positions are not events:
// after UpdateBlocks the view reads the manager's live blocks and connectors
// (Block.h) and draws each where it says. Every method has a do-nothing body,
// so a view overrides only what it shows.

#include <string_view>

#include "gameplay/BlockType.h"
#include "gameplay/Color.h"
#include "gameplay/Judgment.h"

namespace Lumavell::Levels::Gameplay {

class IGameplayView {
public:
    virtual ~IGameplayView() = default;

    // Whether the skin has a usable image of this name; connectors of a
    // missing image are not drawn and InstantInner falls back to Instant.
    virtual bool HasSkin(std::string_view skinName) const { return true; }

    // A lane lights at (x, y) in the block type's colour, at alpha 0.5
    // (instant), 0.6 (short) or 0.7 (long), then fades.
    virtual void OnLaneFlash(int lane, float x, float y, BlockType type, Color color, float alpha) {}

    // A judgment: its text in its colour, the progress bar's stroke, and for a
    // touched block (`touched`) the spark burst at (x, y) and the background
    // shake (turned one way left of x 400, the other way right of it).
    virtual void OnJudgment(Judgment judgment, bool touched, float x, float y) {}
    virtual void OnScoreChanged(int score, int addition) {}
    // The combo grew; it is shown only from 6 on.
    virtual void OnComboChanged(int combo) {}
    virtual void OnComboCleared() {}
    virtual void OnAccuracyChanged(float accuracy) {}

    // Something the player should know about their settings (also logged).
    virtual void OnHint(std::string_view text) {}
};

}  // namespace Lumavell::Levels::Gameplay
