// One frame of the animation walk: 500 elements, each with a looping
// sequence of an alpha fade, a relative move, a colour tween and an action.
// Run: build/<release>/bench/animation/animation_bench
#include <benchmark/benchmark.h>

#include <vector>

#include "support/AnimatedElements.h"
#include "toolkit/AnimationManager.h"
#include "toolkit/StringLerp.h"

namespace {

void BM_AnimationWalk(benchmark::State& state) {
    using namespace Lumavell::Testing;
    std::vector<Element> elements(static_cast<std::size_t>(state.range(0)));
    Uif::AnimationManager manager;
    AddLoopingSequences(manager, elements);
    double now = 0;
    for (auto _ : state) {
        now += 1.0 / 60;
        manager.Update(now, 1.0f / 60);
    }
    benchmark::DoNotOptimize(elements.data());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimationWalk)->Arg(500)->Arg(5000);

void BM_StringLerpEdit(benchmark::State& state) {
    Uif::StringLerp lerp("Einstellungen der Wiedergabe", "Réglages de la lecture");
    float t = 0;
    for (auto _ : state) {
        t += 0.01f;
        if (t > 1) t = 0;
        benchmark::DoNotOptimize(lerp.Lerp(t));
    }
}
BENCHMARK(BM_StringLerpEdit);

}  // namespace

BENCHMARK_MAIN();
