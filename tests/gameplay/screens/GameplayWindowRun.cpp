// A play in a real window and event loop, driven by key events that another
// thread pushes into SDL's queue at the moments the notes are heard: SDL
// stamps each with its own clock, and the play judges it by that stamp, not
// by the frame that reads it. On a loaded machine the thread may run late:
// each press is then checked against the moment SDL stamped, not the planned one.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../GameplayTestSupport.h"
#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/KeyCode.h"
#include "gameplay/screens/GameplayLevelScheduler.h"
#include "toolkit/Log.h"

using namespace GameplayTest;
using Lumavell::Storage::Protos::Json::V1::AppConfigProto;
using Lumavell::Storage::Protos::Json::V1::GameplayConfigProto;
using Lumavell::Storage::Protos::Json::V1::MidiSynthConfigsProto;
namespace Engine = Lumavell::Engine;

namespace {

// Presses keys at given moments of SDL's millisecond clock.
class KeyPresser {
public:
    struct Press {
        Uint64 atMs;
        SDL_Keycode key;
        bool down;
    };

    KeyPresser() : worker([this] { Run(); }) {}
    ~KeyPresser() {
        stop = true;
        worker.join();
    }
    void Schedule(Press press) {
        std::lock_guard lock(mutex);
        presses.push_back(press);
    }
    // How late SDL stamped each key press (ms after its planned moment), in the order pushed.
    std::vector<std::int64_t> Lateness() {
        std::lock_guard lock(mutex);
        return lateness;
    }

private:
    void Run() {
        while (!stop) {
            const Uint64 now = SDL_GetTicks64();
            {
                std::lock_guard lock(mutex);
                // Due presses go in the order of their moments, whatever the
                // order they were planned in, so no release overtakes its press.
                const auto due = std::stable_partition(presses.begin(), presses.end(),
                                                       [now](const Press& p) { return p.atMs > now; });
                std::stable_sort(due, presses.end(), [](const Press& a, const Press& b) { return a.atMs < b.atMs; });
                for (auto p = due; p != presses.end(); ++p) {
                    SDL_Event e{};
                    e.type = p->down ? SDL_KEYDOWN : SDL_KEYUP;
                    e.key.keysym.sym = p->key;
                    SDL_PushEvent(&e);  // stamps e with SDL's clock
                    if (p->down)
                        lateness.push_back(static_cast<std::int64_t>(e.common.timestamp) -
                                           static_cast<std::int64_t>(static_cast<Uint32>(p->atMs)));
                }
                presses.erase(due, presses.end());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    std::mutex mutex;
    std::vector<Press> presses;
    std::vector<std::int64_t> lateness;
    std::atomic<bool> stop{false};
    std::thread worker;
};

// Each frame: every block not yet planned gets a key press at the moment its
// note is heard, on SDL's clock, and a release 40 ms later.
class Player final : public Engine::Behaviour {
public:
    Player(Engine::Application& app, KeyPresser& presser) : app(app), presser(presser) {}

    void Update(float) override {
        auto* level = Lumavell::Levels::Gameplay::GameplayLevelScheduler::Current();
        if (level == nullptr || level->Session() == nullptr || !level->HasStarted()) return;
        if (!std::isfinite(level->Session()->FrameTime())) return;
        // Thirty presses, each given time to land; or twenty seconds at most.
        if (planned.size() >= 30 && app.EventClock() > lastPress + 0.5) app.Quit();
        if (app.Time() > 20) app.Quit();
        auto& session = *level->Session();
        const auto& manager = level->Session()->Manager();
        const double ticks = session.Sequencer().ticks;
        const double ticksPerSecond = 1 / session.Sequencer().ToSeconds(1);
        for (std::int32_t i = 0; i < manager.BlockCount(); ++i) {
            const Block& block = manager.BlockAt(i);
            if (planned.size() >= 30) break;
            if (std::find(planned.begin(), planned.end(), block.note) != planned.end()) continue;
            const double heard = block.note->start + manager.LatencyTicks();
            if (heard - ticks > ticksPerSecond * 0.5) continue;  // planned when close
            planned.push_back(block.note);
            // The moment the play's current tick stands for, on SDL's clock.
            const double atSeconds = session.FrameTime() + (heard - ticks) / ticksPerSecond;
            const auto key = static_cast<SDL_Keycode>(
                *Engine::KeyCodeFromName(level->Applied().keyLanes[static_cast<std::size_t>(block.lane)].key));
            // SDL stamps in whole milliseconds: the press goes at the nearest one.
            const auto atMs = static_cast<Uint64>(std::llround(atSeconds * 1000));
            lastPress = std::max(lastPress, atSeconds);
            presser.Schedule({atMs, key, true});
            presser.Schedule({atMs + 40, key, false});
        }
    }

    Engine::Application& app;
    KeyPresser& presser;
    std::vector<const Note*> planned;
    double lastPress = 0;
};

}  // namespace

TEST(GameplayWindowRun, KeysPushedAtTheirNotesFromAnotherThreadAreJudgedOnTime) {
    Systemf::Log::SetEcho(false);
    GameplayConfigProto config = GameplayConfigProto::CreateDefault();
    config.keyboardMode = true;
    config.difficultyPreset = GameplayConfigProto::DifficaultyPresetEnum::LUNATIC;
    config.shortBlockMaxTime = 1e9f;  // presses only
    MidiSynthConfigsProto synthConfigs;
    AppConfigProto appConfig = AppConfigProto::CreateDefault();
    auto midiFile = std::make_shared<Dozud::V3::MidiFile>(ReadFile(LUMAVELL_PLANETBLUPI_DIR "/music007.mid"));
    std::vector<float> offsets;
    std::vector<std::int64_t> lateness;
    std::int32_t judged = 0;
    {
        Engine::Application app(Engine::AppOptions{.width = 640, .height = 360, .headless = false});
        KeyPresser presser;
        app.AddPersistent(std::make_unique<Player>(app, presser));
        Lumavell::Levels::Gameplay::GameplayLevelScheduler::Register(app, [&] {
            Lumavell::Levels::Gameplay::GameplayContext ctx;
            ctx.gameplayConfig = &config;
            ctx.midiSynthConfigs = &synthConfigs;
            ctx.appConfig = &appConfig;
            ctx.midiFile = midiFile;
            return ctx;
        });
        app.onQuit.Subscribe([&] {
            auto* level = Lumavell::Levels::Gameplay::GameplayLevelScheduler::Current();
            if (level == nullptr || level->Session() == nullptr) return;
            offsets = level->Session()->Scoring().offsetList;
            judged = level->Session()->Scoring().JudgmentCount();
        });
        app.LoadLevel(2);
        app.Run();
        lateness = presser.Lateness();
    }
    Systemf::Log::SetEcho(true);
    ASSERT_EQ(offsets.size(), 30u);
    ASSERT_EQ(lateness.size(), offsets.size());
    // Presses are judged in the order they were pushed. A press stamped late
    // is judged late by as much (a negative offset is late): what is left is
    // the play's own error.
    double sum = 0, worst = 0;
    std::int64_t latest = 0;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const double error = static_cast<double>(offsets[i]) + static_cast<double>(lateness[i]) / 1000;
        sum += error;
        worst = std::max(worst, std::fabs(error));
        latest = std::max(latest, lateness[i]);
    }
    const double mean = sum / static_cast<double>(offsets.size());
    std::printf(
        "%zu presses judged of %d judgments: mean error %.2f ms, worst %.2f ms (presses stamped up to %lld ms late)\n",
        offsets.size(), judged, mean * 1000, worst * 1000, static_cast<long long>(latest));
    // Whole-millisecond stamps and frame moments: a few ms at worst.
    EXPECT_NEAR(mean, 0, 0.004);
    EXPECT_LT(worst, 0.05);  // every press within the Perfect window of its stamp
}
