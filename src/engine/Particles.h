#pragma once
// A burst emitter: particles leave the node's centre in random directions,
// slow down, fade and shrink over their lifetime. Storage is allocated once
// (maxParticles), so bursts during play allocate nothing.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Math.h"

namespace Lumavell::Engine {

class Texture;

struct Burst {
    int minCount = 10;
    int maxCount = 10;
};

struct Particle {
    Vec2 position;  // canvas units (world space: they stay where they were emitted)
    Vec2 velocity;
    float age = 0;
    float lifetime = 0;
    float size = 0;
    float spin = 0;
    float rotation = 0;
};

class ParticleSystem {
public:
    int maxParticles = 256;
    float minSpeed = 100, maxSpeed = 300;  // canvas units per second
    float minLifetime = 0.4f, maxLifetime = 0.8f;
    float startSize = 16, endSize = 0;  // canvas units, eased linearly over the life
    Color startColor = Color::White();
    Color endColor = {1, 1, 1, 0};
    float drag = 2;  // fraction of speed lost per second
    Vec2 gravity{0, 0};
    float maxSpin = 0;                 // degrees per second, random sign
    std::shared_ptr<Texture> texture;  // none: soft round dots
    // Played once when the system starts playing (Play); an emitter that fires
    // on demand reads them and clears them.
    std::vector<Burst> bursts{Burst{}};

    std::unique_ptr<ParticleSystem> Clone() const;

    // Emits `count` particles at `origin` (canvas units); excess beyond
    // maxParticles is dropped.
    void Emit(int count, Vec2 origin);
    // Emits the bursts at `origin`.
    void Play(Vec2 origin);
    void Update(float dt);
    void Clear() { alive_ = 0; }
    int AliveCount() const { return alive_; }
    const Particle& At(int i) const { return particles_[i]; }
    void Seed(std::uint32_t seed) { rng_ = seed ? seed : 1; }

private:
    float Random01();
    std::vector<Particle> particles_;
    int alive_ = 0;
    std::uint32_t rng_ = 0x9e3779b9u;
};

}  // namespace Lumavell::Engine
