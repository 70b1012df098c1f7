// One frame of the engine's per-frame walk over a scene of 500 nodes: the
// animations (100 looping tweens of alpha, position, scale, rotation and
// colour), the widget updates, the layout and the draw list. After warm-up a
// frame must allocate nothing; the counter `allocs_per_frame` reports it.
// A second benchmark adds the software rasterisation of a 1280 x 720 frame
// and reading it back. BM_FrameWalk500/1 animates through the named node
// tweens (MoveTo, ScaleTo, RotateTo, FadeTo) that the screens use, which hold
// their targets weakly; /0 through plain field settables, for comparison.
// Run: build/<release>/bench/engine/engine_bench

#include <benchmark/benchmark.h>

#include "app/UiSettables.h"
#include "engine/Application.h"
#include "engine/Texture.h"
#include "engine/Ui.h"
#include "support/CountingAllocator.h"
#include "toolkit/AnimationManager.h"
#include "toolkit/Tweens.h"

namespace {

using namespace Lumavell::Engine;

// 10 panels of 49 children: images (plain, sliced, textured), labels with
// markup and icons, buttons, toggles and a slider; 100 of them animated.
struct BenchScene {
    Application app;
    Uif::AnimationManager manager;
    int nodes = 0;

    bool namedTweens = false;

    explicit BenchScene(bool named = false) : app(Options()), namedTweens(named) {
        auto texture = std::make_shared<Texture>(64, 64, Color32{200, 120, 40, 255});
        Node& canvas = app.scene.root.AddChild("Canvas");
        canvas.rect.Fill();
        nodes = 1;
        for (int p = 0; p < 10; ++p) {
            Node& panel = Ui::Panel(canvas, "Panel", Color::Hex(0x202840));
            panel.AddGroup();
            panel.rect.At({0, 0}).Pos({10.0f + 125 * p, 10}).Size({120, 700});
            ++nodes;
            for (int i = 0; i < 49 && nodes < 500; ++i) {
                float y = -14.0f * i;
                Node* n = nullptr;
                switch (i % 7) {
                    case 0: n = &Ui::Panel(panel, "Box", Color::Hex(0x5CC8FF)); break;
                    case 1: {
                        n = &Ui::Picture(panel, "Picture", texture);
                        n->image->type = ImageType::Sliced;
                        n->image->border = {8, 8, 8, 8};
                        break;
                    }
                    case 2: n = &Ui::Label(panel, "Label", "<b>Row</b> \xEF\x80\x85 " + std::to_string(i), 12); break;
                    case 3: n = &Ui::Picture(panel, "Picture", texture); break;
                    case 4: n = &Ui::Label(panel, "Label", "Score 1,234,567", 12); break;
                    case 5: n = &Ui::Panel(panel, "Box", Color::Hex(0x884466)); break;
                    default: n = &Ui::Panel(panel, "Box", Color::Hex(0x446688)); break;
                }
                n->rect.At({0, 1}).Pos({4, y}).Size({110, 12});
                ++nodes;
                if (i % 5 == 0) Animate(*n, i);
            }
        }
        // A few controls, whose updates tint their graphics every frame.
        Button& b = Ui::MakeButton(canvas, "Button", "Play");
        b.node->rect.At({0.5f, 0.5f});
        nodes += 2;
        manager.Reserve(256);
        for (int i = 0; i < 120; ++i) Frame(1.0f / 60);  // warm-up: caches, layouts, draw list capacity
    }

    static AppOptions Options() {
        AppOptions o;
        o.headless = true;
        o.width = 1280;
        o.height = 720;
        return o;
    }

    void Animate(Node& n, int i) {
        using namespace Uif;
        using namespace Uif::Settables;
        auto& s = manager.New(&n);
        Graphic* g = n.GetGraphic();
        if (namedTweens) {
            MoveTo(s, n.rect, n.rect.anchoredPosition + Vec2{6, 0}, 0.5f, EsType::QuadOut);
            ScaleTo(s, n.rect, Vec3{1.1f, 1.1f, 1}, 0.5f, EsType::BackOut);
            RotateTo(s, n.rect, 5.0f + i, 0.5f, EsType::SineInOut);
            if (g) FadeTo(s, *g, 0.5f, 0.5f, EsType::None);
            s.Then();
            MoveTo(s, n.rect, n.rect.anchoredPosition, 0.5f, EsType::QuadIn);
            ScaleTo(s, n.rect, Vec3{1, 1, 1}, 0.5f, EsType::QuadIn);
            if (g) FadeTo(s, *g, 1.0f, 0.5f, EsType::None);
            s.Repeat(-1);
            return;
        }
        TweenTo(s, MakeFieldSettable(n.rect.anchoredPosition), n.rect.anchoredPosition + Vec2{6, 0}, 0.5f,
                EsType::QuadOut);
        TweenTo(s, MakeFieldSettable(n.rect.scale), Vec3{1.1f, 1.1f, 1}, 0.5f, EsType::BackOut);
        TweenTo(s, MakeFieldSettable(n.rect.rotation.z), 5.0f + i, 0.5f, EsType::SineInOut);
        if (g) TweenTo(s, MakeFieldSettable(g->color.a), 0.5f, 0.5f, EsType::None);
        s.Then();
        TweenTo(s, MakeFieldSettable(n.rect.anchoredPosition), n.rect.anchoredPosition, 0.5f, EsType::QuadIn);
        TweenTo(s, MakeFieldSettable(n.rect.scale), Vec3{1, 1, 1}, 0.5f, EsType::QuadIn);
        if (g) TweenTo(s, MakeFieldSettable(g->color.a), 1.0f, 0.5f, EsType::None);
        s.Repeat(-1);
    }

    double now = 0;
    void Frame(float dt) {
        now += dt;
        manager.Update(now, dt);
        app.scene.Update(dt);
        app.BuildFrame();
    }
};

void BM_FrameWalk500(benchmark::State& state) {
    BenchScene scene(state.range(0) != 0);
    const Lumavell::Testing::AllocationCounter allocations;
    long frames = 0;
    for (auto _ : state) {
        scene.Frame(1.0f / 60);
        ++frames;
    }
    const std::int64_t allocated = allocations.Count();
    state.counters["nodes"] = scene.nodes;
    state.counters["vertices"] = static_cast<double>(scene.app.LastDrawList().vertices.size());
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocated) / frames : 0;
    if (allocated != 0) state.SkipWithError("the frame walk allocated after warm-up");
}
BENCHMARK(BM_FrameWalk500)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_HeadlessFrameWithRaster(benchmark::State& state) {
    BenchScene scene;
    for (auto _ : state) {
        scene.manager.Update(scene.now += 1.0 / 60, 1.0f / 60);
        scene.app.Step(1.0f / 60);
        benchmark::DoNotOptimize(scene.app.CaptureScreen());  // draws the pixels and reads them back
    }
    state.counters["nodes"] = scene.nodes;
}
BENCHMARK(BM_HeadlessFrameWithRaster)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
