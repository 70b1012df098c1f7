#pragma once
// Where a play is: ready (animation or configuration page) -> playing <->
// paused -> ended, and left (restart, stop or the end) from anywhere. A
// paused play resumes in two steps: the pause page fades out first, and the
// play runs again only when it is gone. The level asks this what a control
// may do now, so a click in the wrong state does nothing.

namespace Lumavell::Levels::Gameplay {

class PlayState {
public:
    bool HasStarted() const { return started_; }
    bool IsPaused() const { return paused_; }
    bool IsResuming() const { return resuming_; }
    bool HasEnded() const { return ended_; }
    bool IsLeaving() const { return leaving_; }
    // Started and neither paused, ended nor left: the frames advance the play.
    bool IsRunning() const { return started_ && !paused_ && !ended_ && !leaving_; }

    bool CanPause() const { return IsRunning(); }
    // During the ready countdown: a play must not start with nobody there.
    bool CanPauseBeforeStart() const { return !started_ && !paused_ && !ended_ && !leaving_; }
    bool CanResume() const { return paused_ && !resuming_ && !leaving_; }

    void Start() { started_ = true; }
    void Pause() { paused_ = true; }
    void BeginResume() { resuming_ = true; }
    void FinishResume() {
        resuming_ = false;
        paused_ = false;
    }
    void End() { ended_ = true; }
    void Leave() { leaving_ = true; }

private:
    bool started_ = false, paused_ = false, resuming_ = false, ended_ = false, leaving_ = false;
};

}  // namespace Lumavell::Levels::Gameplay
