// The per-frame animation walk allocates nothing once its sequences are
// built: this binary replaces the global allocation functions with counting
// ones, so it is kept apart from the other toolkit tests.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "toolkit/AnimationManager.h"
#include "toolkit/Tweens.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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

TEST(AnimationAllocations, LoopingSequencesOf500ElementsAllocateNothingPerFrame) {
    using namespace Uif;
    using namespace Uif::Settables;
    std::vector<Element> elements(500);
    AnimationManager manager;
    float lastTime = 0;
    manager.AnimationUpdate.Subscribe([&](float now, float) { lastTime = now; });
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
    auto frame = [&] {
        now += 1.0 / 60;
        manager.Update(now, 1.0f / 60);
    };
    for (int i = 0; i < 120; ++i) frame();  // warm-up: every task has started once
    const long before = allocations.load();
    for (int i = 0; i < 600; ++i) frame();
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(manager.RunningCount(), 500u);
    EXPECT_GT(lastTime, 11.0f);
}

}  // namespace
