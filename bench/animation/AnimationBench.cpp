// One frame of the animation walk: 500 elements, each with a looping
// sequence of an alpha fade, a relative move, a colour tween and an action.
// Run: build/<release>/bench/animation/animation_bench
#include <benchmark/benchmark.h>

#include <vector>

#include "toolkit/AnimationManager.h"
#include "toolkit/StringLerp.h"
#include "toolkit/Tweens.h"

namespace {

struct V2 {
    float x = 0, y = 0;
    friend V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
    friend V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
    friend V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
};

struct Rgba {
    float r = 1, g = 1, b = 1, a = 1;
};

struct Element {
    float alpha = 1;
    V2 position;
    Rgba color;
};

void BM_AnimationWalk(benchmark::State& state) {
    using namespace Uif;
    using namespace Uif::Settables;
    std::vector<Element> elements(static_cast<std::size_t>(state.range(0)));
    AnimationManager manager;
    for (Element& e : elements) {
        AnimationSequence& s = manager.New(&e);
        TweenTo(s, MakeFieldSettable(e.alpha), 0.0f, 0.4f, EsType::QuadOut);
        TweenBy(s, MakeSettable<V2>([&e] { return e.position; }, [&e](const V2& v) { e.position = v; }), V2{0, 10},
                0.3f, EsType::BackOut);
        s.Then();
        TweenFromTo(s, MakeFieldSettable(e.color), Rgba{1, 0, 0, 1}, Rgba{0, 0, 1, 1}, 0.2f, EsType::SineInOut);
        s.Wait(0.1f).Call([&e] { e.alpha = 1; }).Repeat(-1);
    }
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
