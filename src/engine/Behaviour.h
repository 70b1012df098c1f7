#pragma once
// An object the engine calls: once before its first frame, every frame, and
// on focus, pause and quit. A level's behaviours live until the level is
// unloaded; persistent ones until the application ends. Destruction is the
// end notification. Exceptions leaving a call are logged; the next call runs.

namespace Lumavell::Engine {

class Behaviour {
public:
    virtual ~Behaviour() = default;
    bool enabled = true;  // a disabled behaviour gets no Start or Update until enabled

    virtual void Start() {}
    virtual void Update(float dt) {}
    virtual void OnFocus(bool focused) {}
    virtual void OnPause(bool paused) {}
    virtual void OnQuit() {}

private:
    friend class Application;
    bool started_ = false;
};

}  // namespace Lumavell::Engine
