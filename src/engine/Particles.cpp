/*
 * Simulates bursts of particles in a fixed pool. The live ones fill the front of particles_, up to
 * alive_: Emit appends there, and Update ages and moves them and fills each gap with the last live
 * one.
 */
#include "engine/Particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Lumavell::Engine {

std::unique_ptr<ParticleSystem> ParticleSystem::Clone() const {
    auto copy = std::make_unique<ParticleSystem>(*this);
    // Settings and generator state are copied, so a clone draws the same random sequence unless it
    // is seeded anew.
    copy->alive_ = 0;
    return copy;
}

float ParticleSystem::Random01() {
    // xorshift32: cheap, allocation-free, and reproducible in tests.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The top 24 bits fit a float exactly, so the result stays below 1.
    return (rng_ >> 8) / 16777216.0f;
}

void ParticleSystem::Emit(int count, Vec2 origin) {
    if (static_cast<int>(particles_.size()) != std::max(maxParticles, 0)) {
        particles_.resize(std::max(maxParticles, 0));
        alive_ = std::min(alive_, static_cast<int>(particles_.size()));
    }
    for (int i = 0; i < count && alive_ < static_cast<int>(particles_.size()); ++i) {
        Particle& p = particles_[alive_++];
        float angle = Random01() * 2 * std::numbers::pi_v<float>;
        float speed = minSpeed + (maxSpeed - minSpeed) * Random01();
        p.position = origin;
        p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
        p.age = 0;
        p.lifetime = std::max(0.001f, minLifetime + (maxLifetime - minLifetime) * Random01());
        p.size = startSize;
        p.rotation = Random01() * 360;
        p.spin = maxSpin * (Random01() * 2 - 1);
    }
}

void ParticleSystem::Play(Vec2 origin) {
    for (const Burst& b : bursts) {
        int lo = std::min(b.minCount, b.maxCount), hi = std::max(b.minCount, b.maxCount);
        // Both ends are included: 10 to 12 scales by 3, adding 0, 1 or 2.
        Emit(lo + static_cast<int>(Random01() * (hi - lo + 1)), origin);
    }
}

void ParticleSystem::Update(float dt) {
    // Clamped so a long step stops a particle instead of reversing it: drag 2 keeps 0.8 at dt 0.1
    // and 0 from dt 0.5.
    float keep = std::max(0.0f, 1 - drag * dt);
    for (int i = 0; i < alive_;) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // i stays put, as the particle moved here has not been updated yet.
            p = particles_[--alive_];  // order does not matter for a burst
            continue;
        }
        p.velocity = (p.velocity + gravity * dt) * keep;
        p.position = p.position + p.velocity * dt;
        p.rotation += p.spin * dt;
        float t = p.age / p.lifetime;
        p.size = startSize + (endSize - startSize) * t;
        ++i;
    }
}

}  // namespace Lumavell::Engine
