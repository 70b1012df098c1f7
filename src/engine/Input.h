#pragma once
// The touches and keys of the current frame. The mouse acts as finger 0;
// touch-screen fingers get the lowest free ids from 1. Positions are screen
// pixels with y up (origin at the bottom-left corner). Times are seconds on
// the application's event clock, from the event that made the change.

#include <utility>
#include <vector>

#include "engine/KeyCode.h"
#include "engine/Math.h"

namespace Lumavell::Engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;
    Vec2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
    double time = 0;  // of the event that last changed the touch
};

class Input {
public:
    Input();

    const std::vector<Touch>& Touches() const { return touches_; }
    const Touch* FindTouch(int fingerId) const;

    bool GetKey(KeyCode key) const;      // held
    bool GetKeyDown(KeyCode key) const;  // went down this frame
    bool GetKeyUp(KeyCode key) const;    // went up this frame
    // When the key last went down or up; 0 for a key that never did.
    double KeyTime(KeyCode key) const;
    Vec2 MousePosition() const { return mouse_; }
    Vec2 WheelDelta() const { return wheel_; }  // notches this frame, y up

    // Fed by the application between frames.
    void BeginFrame();
    void TouchDown(int fingerId, Vec2 position, double time = 0);
    void TouchMove(int fingerId, Vec2 position, double time = 0);
    void TouchUp(int fingerId, Vec2 position, bool canceled = false, double time = 0);
    void KeyDown(KeyCode key, double time = 0);
    void KeyUp(KeyCode key, double time = 0);
    void MouseMove(Vec2 position) { mouse_ = position; }
    void Wheel(Vec2 delta) { wheel_ = wheel_ + delta; }
    // Whether applying this change now would hide an earlier change of the
    // same frame (a touch that began and ended, a key pressed and released);
    // such events wait for the next frame.
    bool WouldHideTouch(int fingerId) const;
    bool WouldHideKey(KeyCode key, bool down) const;
    // Forgets everything held (focus loss, level change).
    void ReleaseAll();

private:
    Touch* Find(int fingerId);
    void StampKey(KeyCode key, double time);
    std::vector<Touch> touches_;
    std::vector<KeyCode> held_, down_, up_;
    std::vector<std::pair<KeyCode, double>> keyTimes_;
    Vec2 mouse_, wheel_;
};

}  // namespace Lumavell::Engine
