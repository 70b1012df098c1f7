#pragma once
// The touches and keys of the current frame. The mouse acts as finger 0;
// touch-screen fingers get the lowest free ids from 1. Positions are screen
// pixels with y up (origin at the bottom-left corner).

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
};

class Input {
public:
    Input();

    const std::vector<Touch>& Touches() const { return touches_; }
    const Touch* FindTouch(int fingerId) const;

    bool GetKey(KeyCode key) const;      // held
    bool GetKeyDown(KeyCode key) const;  // went down this frame
    bool GetKeyUp(KeyCode key) const;    // went up this frame
    Vec2 MousePosition() const { return mouse_; }
    Vec2 WheelDelta() const { return wheel_; }  // notches this frame, y up

    // Fed by the application between frames.
    void BeginFrame();
    void TouchDown(int fingerId, Vec2 position);
    void TouchMove(int fingerId, Vec2 position);
    void TouchUp(int fingerId, Vec2 position, bool canceled = false);
    void KeyDown(KeyCode key);
    void KeyUp(KeyCode key);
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
    std::vector<Touch> touches_;
    std::vector<KeyCode> held_, down_, up_;
    Vec2 mouse_, wheel_;
};

}  // namespace Lumavell::Engine
