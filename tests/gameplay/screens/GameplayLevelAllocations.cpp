// The gameplay level's frame update allocates nothing once a play has warmed
// up: this binary links the counting allocator, so it is kept apart from the
// other gameplay tests.
#include <gtest/gtest.h>

#include "../GameplayTestSupport.h"
#include "engine/Application.h"
#include "gameplay/screens/GameplayLevelScheduler.h"
#include "support/CountingAllocator.h"
#include "toolkit/Log.h"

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
    ASSERT_GT(judged, 20);

    const Lumavell::Testing::AllocationCounter allocations;
    for (int frame = 0; frame < 60 * 10; ++frame) level.Update(1.0f / 60);
    const std::int64_t during = allocations.Count();
    EXPECT_GT(level.Session()->Scoring().JudgmentCount(), judged);
    EXPECT_EQ(during, 0);
    Systemf::Log::SetEcho(true);
}
