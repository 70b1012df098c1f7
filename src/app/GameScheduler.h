#pragma once
// The single long-lived application object and the state the levels hand to
// one another: the level numbers, the live settings records, the chosen
// piece, the last play's results, the installation's identity and remembered
// credentials, and the main-thread queue. The services it builds and how it
// starts, saves and stops belong next to this state.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/MainThreadQueue.h"
#include "app/SharedEvent.h"
#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/Texture.h"
#include "gameplay/GameplayConfigProto.h"
#include "gameplay/MidiSynthConfig.h"
#include "music/MidiFile.h"
#include "music/NoteSequenceCollection.h"
#include "storage/AppConfigProto.h"
#include "storage/JsonValue.h"
#include "storage/UiStateProto.h"

namespace Lumavell::Net {
class NetManager;
class ServiceCalls;
}  // namespace Lumavell::Net

namespace Lumavell::Levels {

// Read by network threads when logging in, changed on the main thread: handed
// over as one copy under a lock.
struct Credentials {
    std::string deviceId;
    std::string username;
    std::string password;
};

// A persistent behaviour: each frame it runs the main-thread queue.
class GameScheduler : public Engine::Behaviour {
public:
    static constexpr int WELCOME_LEVEL_BUILD_INDEX = 0;
    static constexpr int SONG_SELECT_LEVEL_BUILD_INDEX = 1;
    static constexpr int GAMEPLAY_LEVEL_BUILD_INDEX = 2;
    static constexpr int GAMEPLAY_RESULT_LEVEL_BUILD_INDEX = 3;

    // The first scheduler constructed; a later one leaves it alone. Null
    // before the first and after it is destroyed.
    static GameScheduler* instance;

    GameScheduler();
    ~GameScheduler() override;
    GameScheduler(const GameScheduler&) = delete;
    GameScheduler& operator=(const GameScheduler&) = delete;

    // False for a second scheduler, which removes itself when it starts.
    bool IsInstance() const { return instance == this; }

    // Ties the scheduler to the application: level unloads empty the queue.
    void Attach(Engine::Application& app);
    void Start() override;
    void Update(float dt) override { RunMainThreadActions(); }

    // Any thread: runs action on the main thread at the next frame.
    void ExecuteOnMain(std::function<void()> action) { actionQueue.Post(std::move(action)); }
    // Main thread, once per frame.
    void RunMainThreadActions() { actionQueue.RunPending(); }
    // Every level unload drops the actions still queued.
    void OnLevelUnloaded() {
        levelGeneration_.fetch_add(1, std::memory_order_relaxed);
        actionQueue.Clear();
    }
    // Counts level unloads: an answer that arrives after its level has gone
    // (a late network callback) compares it before touching that level's nodes.
    std::uint64_t LevelGeneration() const { return levelGeneration_.load(std::memory_order_relaxed); }

    Credentials GetCredentials() const;
    void SetCredentials(Credentials credentials);

    // Forgets the chosen piece (before a new one is stored).
    void ClearSelection();
    // Before scoring writes a play: NaN average and zero counts.
    void ClearResults();

    // Raised with the full path of a stored copy of a MIDI file opened from
    // the operating system; safe to subscribe to from any thread.
    SharedEvent<const std::string&> onMidiImportedEvent;

    Storage::Protos::Json::V1::UiStateProto uiState;
    Storage::Protos::Json::V1::MidiSynthConfigsProto midiSynthConfigs;
    Storage::Protos::Json::V1::GameplayConfigProto gameplayConfig;
    Storage::Protos::Json::V1::AppConfigProto appConfig;

    // The chosen piece: overwritten by whoever starts a play, not saved.
    std::shared_ptr<Engine::Texture> backgroundTexture;
    std::string midiId;
    std::shared_ptr<const Dozud::V3::MidiFile> midiFile;
    std::shared_ptr<const Dozud::V3::NoteSequenceCollection> noteSequenceCollection;
    std::string title;
    std::string subtitle;

    // The last play's results, written by scoring, read by the result screen.
    std::int32_t perfectCount = 0;
    std::int32_t greatCount = 0;
    std::int32_t goodCount = 0;
    std::int32_t badCount = 0;
    std::int32_t missCount = 0;
    std::int32_t maxComboCount = 0;
    std::int32_t score = 0;
    float accuracy = 0;
    std::int32_t earlyCount = 0;
    std::int32_t lateCount = 0;
    float offsetAverage = 0;
    float offsetStd = 0;

    // The logged-in user's record as the service returned it; null when not
    // logged in.
    Jsonf::Value userObj;
    std::shared_ptr<Engine::Texture> avatarSprite;

    // The service connection, owned by the application's services; null
    // without one (no service configured, or in tests) and after they end.
    Net::NetManager* netManager = nullptr;
    // Every service call over that connection, its answer read into records;
    // null exactly when netManager is.
    Net::ServiceCalls* serviceCalls = nullptr;

    MainThreadQueue actionQueue;

private:
    Engine::Application* app_ = nullptr;
    int unloadSubscription_ = 0;
    std::atomic<std::uint64_t> levelGeneration_{0};
    mutable std::mutex credentialsMutex_;
    Credentials credentials_;
};

}  // namespace Lumavell::Levels
