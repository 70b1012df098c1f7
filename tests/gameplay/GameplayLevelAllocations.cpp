// The gameplay level's frame update allocates nothing once a play has warmed
// up: this binary replaces the global allocation functions with counting
// ones, so it is kept apart from the other gameplay tests.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "GameplayTestSupport.h"
#include "engine/Application.h"
#include "gameplay/GameplayLevelScheduler.h"
#include "toolkit/Log.h"

namespace {
// Atomic because allocations may come from several threads. It is constant-initialized, so it is
// ready even for allocations made while other globals are being constructed.
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here, so a request for 0
    // bytes asks for 1.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, which does the counting; adding here as well would count
// each array twice.
void* operator new[](std::size_t size) { return operator new(size); }
// Counts for itself and hands a null from malloc back to the caller, since this form must not
// throw.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// The replaced forms of new all take their memory from malloc, so each delete has to give it back
// with free.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace Lumavell::Levels::Gameplay;
using Lumavell::Storage::Protos::Json::V1::AppConfigProto;
using Lumavell::Storage::Protos::Json::V1::GameplayConfigProto;
using Lumavell::Storage::Protos::Json::V1::MidiSynthConfigsProto;
namespace Engine = Lumavell::Engine;

TEST(GameplayLevelAllocations, AWarmPlayAllocatesNothingPerFrame) {
    Systemf::Log::SetEcho(false);
    GameplayConfigProto config = GameplayConfigProto::CreateDefault();
    config.difficultyPreset = GameplayConfigProto::DifficaultyPresetEnum::LUNATIC;  // many blocks at once
    MidiSynthConfigsProto synthConfigs;
    AppConfigProto appConfig = AppConfigProto::CreateDefault();
    auto file = std::make_shared<Dozud::V3::MidiFile>(
        GameplayTest::ReadFile(std::string(LUMAVELL_PLANETBLUPI_DIR) + "/music001.mid"));
    Engine::Application app(Engine::AppOptions{.width = 320, .height = 180, .headless = true});
    // The callback reads the locals by reference when it is called. They are declared before the
    // application and so are destroyed after it.
    GameplayLevelScheduler::Register(app, [&] {
        GameplayContext ctx;
        ctx.gameplayConfig = &config;
        ctx.midiSynthConfigs = &synthConfigs;
        ctx.appConfig = &appConfig;
        ctx.midiFile = file;
        ctx.autoplay = true;
        return ctx;
    });
    app.LoadLevel(2);
    // The ready page, then enough play for the pools, strings and sparks to fill.
    for (int frame = 0; frame < 60 * 40; ++frame) app.Step(1.0f / 60);
    GameplayLevelScheduler& level = *GameplayLevelScheduler::Current();
    ASSERT_TRUE(level.HasStarted());
    const int judged = level.Session()->Scoring().JudgmentCount();
    // Without real play during the warm-up, the zero below would prove nothing.
    ASSERT_GT(judged, 20);

    const long before = allocations.load();
    // Updates the level directly instead of stepping the application, so the count covers the
    // level's own 600 updates, ten seconds of play.
    for (int frame = 0; frame < 60 * 10; ++frame) level.Update(1.0f / 60);
    // Read before the checks that follow, which may allocate themselves.
    const long during = allocations.load() - before;
    // Judgments must have gone on during the measured frames; an idle level would also allocate
    // nothing.
    EXPECT_GT(level.Session()->Scoring().JudgmentCount(), judged);
    EXPECT_EQ(during, 0);
    Systemf::Log::SetEcho(true);
}
