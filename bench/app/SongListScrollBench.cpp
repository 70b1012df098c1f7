// One frame of the song list while it scrolls through 10 000 songs: the
// scroll view moves, the infinite scroll hands the rows that left one end to
// the other and refills their texts, and the scene is laid out and its draw
// list built. After a warm-up pass over the whole list a frame must allocate
// nothing; the counter `allocs_per_frame` reports it. /1 scrolls at a fling's
// speed (about 2 500 units a second), /0 crawls (a drag, 240 units a second).
// Run: build/release/bench/app/app_bench

#include <benchmark/benchmark.h>

#include "app/songselect/SongSelectScroll.h"
#include "engine/Application.h"
#include "engine/Ui.h"
#include "support/CountingAllocator.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace {

using namespace Lumavell;
using Levels::SongSelect::ItemDef;

struct SongList {
    Engine::Application app{Options()};
    Engine::ScrollView* view = nullptr;
    std::unique_ptr<Levels::SongSelect::SongSelectScroll> scroll;
    float speed = 0;
    float direction = 1;

    explicit SongList(float unitsPerFrame) : speed(unitsPerFrame) {
        Systemf::Log::SetEcho(false);
        app.scene.referenceSize = {1920, 1080};
        Engine::Node& canvas = app.scene.root.AddChild("Canvas");
        canvas.rect.Fill();
        view = &Engine::Ui::MakeScrollView(canvas, "List");
        view->node->rect.At({0.5f, 0}).Pos({0, 40}).Size({1400, 880});
        view->inertia = false;
        scroll = std::make_unique<Levels::SongSelect::SongSelectScroll>(*view, 150, 16);
        std::vector<ItemDef> defs;
        defs.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            ItemDef def;
            def.title = Systemf::Format("<b>{0:N0}:</b> Song number {0} of a long album", i + 1);
            def.line1 = Systemf::Format("{0:N0} midis", 1 + i % 4);
            def.line2 = i % 3 ? std::string("composed by Johann Sebastian Bach") : std::string();
            def.action = [] {};
            defs.push_back(std::move(def));
        }
        scroll->SetItems(std::move(defs));
        Frame();
        // Warm-up: the whole list down and up, so every view has shown its longest texts.
        const float saved = speed;
        speed = 100;
        for (int i = 0; i < 34000; ++i) Frame();
        // Then at the measured speed, which hands rows to the views in its own rotation.
        speed = saved;
        for (int i = 0; i < 80000; ++i) Frame();
    }

    static Engine::AppOptions Options() {
        Engine::AppOptions o;
        o.headless = true;
        o.width = 1920;
        o.height = 1080;
        return o;
    }

    void Frame() {
        float next = view->Position() + direction * speed;
        if (next <= 0 || next >= view->ScrollRange()) direction = -direction;
        view->SetPosition(next);
        scroll->dirty = true;
        scroll->Update();
        app.scene.Update(1.0f / 60);
        app.BuildFrame();
    }
};

void BM_SongListScrollFrame(benchmark::State& state) {
    SongList list(state.range(0) != 0 ? 42.0f : 4.0f);
    const Lumavell::Testing::AllocationCounter allocations;
    long frames = 0;
    for (auto _ : state) {
        list.Frame();
        ++frames;
    }
    const std::int64_t allocated = allocations.Count();
    state.counters["rows"] = 10000;
    state.counters["row_views"] = static_cast<double>(list.scroll->items.size());
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocated) / frames : 0;
    if (allocated != 0) state.SkipWithError("a scroll frame allocated after warm-up");
}
BENCHMARK(BM_SongListScrollFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
