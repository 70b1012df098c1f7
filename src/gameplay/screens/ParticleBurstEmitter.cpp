/*
 * Collects the particle systems of a node and its descendants once, at construction, then fires
 * them all with freshly drawn counts on each Emit. The delayed and looping emissions are
 * countdowns that advance only in Update and use the plain Emit, so they appear at the position
 * set last, not where they were requested.
 */
#include "gameplay/screens/ParticleBurstEmitter.h"

namespace Lumavell::Levels::Gameplay {

namespace {

void Collect(Engine::Node& node, std::vector<ParticleBurstEmitter::Particle>& out) {
    if (node.particles) {
        Engine::ParticleSystem& system = *node.particles;
        ParticleBurstEmitter::Particle particle;
        particle.System = &system;
        // A system without bursts is still listed, but its counts stay zero and Emit skips it.
        if (!system.bursts.empty()) {
            const Engine::Burst& first = system.bursts.front();
            // Ordering the pair keeps the span in Emit positive even if the burst has its limits
            // swapped.
            particle.MinCount = std::min(first.minCount, first.maxCount);
            particle.MaxCount = std::max(first.minCount, first.maxCount);
        }
        // Emits only when told.
        system.bursts.clear();
        // Sizes the particle storage now, so the first hit allocates nothing.
        system.Emit(0, {});
        out.push_back(particle);
    }
    for (const auto& child : node.Children()) Collect(*child, out);
}

}  // namespace

ParticleBurstEmitter::ParticleBurstEmitter(Engine::Node& emitterNode, std::uint32_t seed)
    : node_(emitterNode), random_(seed == 0 ? 1 : seed) {
    Collect(node_, particles);
}

void ParticleBurstEmitter::Emit() {
    for (Particle& particle : particles) {
        std::int32_t count = particle.MaxCount;
        if (particle.MinCount > 0 && particle.MaxCount > particle.MinCount) {
            // Both ends are included: 2 to 5 gives a span of 4, so the draw adds 0 to 3. With a
            // minimum of zero the maximum is used as it is.
            const auto span = static_cast<std::uint32_t>(particle.MaxCount - particle.MinCount + 1);
            count = particle.MinCount + static_cast<std::int32_t>(random_() % span);
        }
        if (count > 0) particle.System->Emit(count, {x_, y_});
    }
}

void ParticleBurstEmitter::Emit(float atX, float atY) {
    x_ = atX;
    y_ = atY;
    node_.rect.anchoredPosition = {atX, atY};
    Emit();
}

// A second call before the time is up restarts the countdown instead of adding another burst.
void ParticleBurstEmitter::EmitDelayed() { delayed_ = 1; }

void ParticleBurstEmitter::EmitLoop() {
    Emit();
    loop_ = 1;
}

void ParticleBurstEmitter::EmitLoopStop() { loop_ = -1; }

void ParticleBurstEmitter::Update(float dt) {
    if (delayed_ >= 0) {
        delayed_ -= dt;
        if (delayed_ <= 0) {
            delayed_ = -1;
            Emit();
        }
    }
    if (loop_ >= 0) {
        loop_ -= dt;
        if (loop_ <= 0) {
            // Adding keeps the overshoot, so the rhythm does not drift: 0.05 left and a 0.07 frame
            // leave 0.98. After a frame too long for that, one burst is emitted and a full second
            // starts.
            loop_ += 1;
            if (loop_ < 0) loop_ = 1;
            Emit();
        }
    }
}

}  // namespace Lumavell::Levels::Gameplay
