#pragma once
// The light of one lane when a block on it is hit: lit at some alpha, then
// fading ever faster until dark.

#include "engine/Node.h"

namespace Lumavell::Levels::Gameplay {

class FlashController {
public:
    // The node gets a group whose alpha is the flash; it starts dark.
    explicit FlashController(Engine::Node& node);

    float dimRate = 2.5f;       // alpha lost per second at the start of a flash
    float dimRateDrift = 5.0f;  // change of that rate per second
    float currentDimRate = 0;
    bool isFinished = true;

    // Lights at alpha and restarts the fading at dimRate.
    void Dim(float alpha);
    // Restarts the fading rate without changing alpha.
    void Sustain();
    void Update(float dt);
    float Alpha() const;
    Engine::Node& Node() const { return node_; }

private:
    Engine::Node& node_;
};

}  // namespace Lumavell::Levels::Gameplay
