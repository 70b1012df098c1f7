// One 1280 x 720 gameplay frame on the software renderer, as a player without
// a GPU driver (or under Xvfb) sees it: the level steps one frame of an
// autoplayed piece and the frame is rasterised and read back. Frames keep
// coming from a busy part of the piece, so blocks, connectors, flashes,
// sparks and the HUD are all on screen.
// Run: build/release/bench/gameplay/gameplay_raster_bench

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/Application.h"
#include "engine/Texture.h"
#include "gameplay/screens/GameplayLevelScheduler.h"
#include "music/MidiFile.h"
#include "support/ReadFile.h"
#include "toolkit/HeapReuse.h"
#include "toolkit/Log.h"

using namespace Lumavell;
using namespace Lumavell::Levels::Gameplay;
using Lumavell::Storage::Protos::Json::V1::AppConfigProto;
using Lumavell::Storage::Protos::Json::V1::GameplayConfigProto;
using Lumavell::Storage::Protos::Json::V1::MidiSynthConfigsProto;

namespace {

struct PlayingLevel {
    GameplayConfigProto config = GameplayConfigProto::CreateDefault();
    MidiSynthConfigsProto synthConfigs;
    AppConfigProto appConfig = AppConfigProto::CreateDefault();
    std::shared_ptr<const Dozud::V3::MidiFile> file;
    Engine::Application app;

    explicit PlayingLevel(bool autoplay)
        : file(std::make_shared<Dozud::V3::MidiFile>(Testing::ReadFile(LUMAVELL_PLANETBLUPI_DIR "/music009.mid"))),
          app(Engine::AppOptions{.width = 1280, .height = 720, .headless = true, .referenceSize = {1920, 1080}}) {
        Systemf::Log::SetEcho(false);
        config.difficultyPreset = GameplayConfigProto::DifficaultyPresetEnum::HARD;
        GameplayLevelScheduler::Register(app, [this, autoplay] {
            GameplayContext ctx;
            ctx.gameplayConfig = &config;
            ctx.midiSynthConfigs = &synthConfigs;
            ctx.appConfig = &appConfig;
            ctx.midiFile = file;
            ctx.title = "music009";
            ctx.autoplay = autoplay;
            return ctx;
        });
        app.RegisterLevel(3, [](Engine::Application& a) { a.scene.root.AddChild("Result"); });
        app.LoadLevel(2);
        for (int i = 0; i < 60 * 20; ++i) app.Step(1.0f / 60);  // ready page, then into the piece
    }
};

// Argument 1: autoplay hits every block, and each touched hit pulses the
// background (a small turn and zoom for 0.2 to 0.4 s), so most frames draw a
// turned full-screen picture. Argument 0: nobody plays, the background
// stands still while the blocks fall and are missed.
void BM_GameplayFrameWithRaster(benchmark::State& state) {
    PlayingLevel level(state.range(0) != 0);
    long vertices = 0;
    for (auto _ : state) {
        level.app.Step(1.0f / 60);
        benchmark::DoNotOptimize(level.app.CaptureScreen());
        vertices = static_cast<long>(level.app.LastDrawList().vertices.size());
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_GameplayFrameWithRaster)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

// With the heap setting the game starts with (src/toolkit/HeapReuse.h): SDL's
// scaled blits take a frame-sized scratch surface on every call.
int main(int argc, char** argv) {
    Systemf::KeepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
