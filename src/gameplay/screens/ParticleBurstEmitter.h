#pragma once
// A spark effect played on demand: the particle systems among a node's
// children, their bursts turned into counts the emitter draws from each time
// it is told to emit. Particles live in canvas space, so a burst stays where
// it was emitted while the next one starts elsewhere.

#include <cstdint>
#include <random>
#include <vector>

#include "engine/Node.h"
#include "engine/Particles.h"

namespace Lumavell::Levels::Gameplay {

class ParticleBurstEmitter {
public:
    struct Particle {
        Engine::ParticleSystem* System = nullptr;
        std::int32_t MinCount = 0;
        std::int32_t MaxCount = 0;
    };

    // Takes over the systems below `node` (its own and its children's): each
    // system's first burst gives the counts, then its bursts are removed.
    explicit ParticleBurstEmitter(Engine::Node& node, std::uint32_t seed = 1);

    std::vector<Particle> particles;

    void Emit();
    // Moves the emitter to (x, y) in canvas units first.
    void Emit(float x, float y);
    void EmitDelayed();  // once, one second from now
    void EmitLoop();     // now and every second until EmitLoopStop
    void EmitLoopStop();
    // Runs the delayed and looping emissions.
    void Update(float dt);

    Engine::Node& Node() const { return node_; }
    float X() const { return x_; }
    float Y() const { return y_; }

private:
    Engine::Node& node_;
    std::minstd_rand random_;
    float x_ = 0, y_ = 0;
    float delayed_ = -1;  // seconds until the delayed emission, -1 for none
    float loop_ = -1;     // seconds until the next looping emission, -1 when not looping
};

}  // namespace Lumavell::Levels::Gameplay
