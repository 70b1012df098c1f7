#pragma once
// Runs the animation manager from the main loop: every frame on the
// application's clock, and every level unload drops all running sequences.
// Added once as a persistent behaviour:
//
//   app.AddPersistent(std::make_unique<Lumavell::AnimationBehaviour>(app));

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "toolkit/AnimationManager.h"

namespace Lumavell {

class AnimationBehaviour final : public Engine::Behaviour {
public:
    explicit AnimationBehaviour(Engine::Application& app) : app_(app) {
        unloadSubscription_ = app.onLevelUnloaded.Subscribe([this](int) { manager.OnLevelUnloaded(); });
    }
    ~AnimationBehaviour() override { app_.onLevelUnloaded.Unsubscribe(unloadSubscription_); }
    AnimationBehaviour(const AnimationBehaviour&) = delete;
    AnimationBehaviour& operator=(const AnimationBehaviour&) = delete;

    // A second manager is not the instance and removes itself.
    void Start() override {
        if (Uif::AnimationManager::instance != &manager) app_.Remove(*this);
    }
    void Update(float dt) override { manager.Update(app_.Time(), dt); }

    Uif::AnimationManager manager;

private:
    Engine::Application& app_;
    int unloadSubscription_ = 0;
};

}  // namespace Lumavell
