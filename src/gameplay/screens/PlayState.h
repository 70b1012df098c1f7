#pragma once
// Where a play is: ready (animation or configuration page) -> playing <->
// paused -> ended, and left (restart, stop or the end) from anywhere. A
// paused play resumes in two steps: the pause page fades out first, and the
// play runs again only when it is gone. The level asks this what a control
// may do now, so a click in the wrong state does nothing.

namespace Lumavell::Levels::Gameplay {

class PlayState {
public:
    bool HasStarted() const { return started; }
    bool IsPaused() const { return paused; }
    bool IsResuming() const { return resuming; }
    bool HasEnded() const { return ended; }
    bool IsLeaving() const { return leaving; }
    // Started and neither paused, ended nor left: the frames advance the play.
    bool IsRunning() const { return started && !paused && !ended && !leaving; }

    bool CanPause() const { return IsRunning(); }
    // During the ready countdown: a play must not start with nobody there.
    bool CanPauseBeforeStart() const { return !started && !paused && !ended && !leaving; }
    bool CanResume() const { return paused && !resuming && !leaving; }

    void Start() { started = true; }
    void Pause() { paused = true; }
    void BeginResume() { resuming = true; }
    void FinishResume() {
        resuming = false;
        paused = false;
    }
    void End() { ended = true; }
    void Leave() { leaving = true; }

private:
    bool started = false, paused = false, resuming = false, ended = false, leaving = false;
};

}  // namespace Lumavell::Levels::Gameplay
