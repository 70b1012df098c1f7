#pragma once
// Hands answers from network threads to the main thread for an object of the
// song-selection level: the action runs only while that object lives and the
// level it was asked from is still the one running, so a late answer never
// touches nodes that have gone.
//
//   MainThreadPost post_{*game};
//   auto post = post_.Get();   // main thread, when asking
//   calls.ClAppCheckVersion([post](auto error, auto version) { post([=] { ... }); });

#include <cstdint>
#include <functional>
#include <memory>

#include "app/GameScheduler.h"

namespace Lumavell::Levels::Toolbar {

class MainThreadPost {
public:
    using Poster = std::function<void(std::function<void()>)>;

    explicit MainThreadPost(GameScheduler& game) : game_(&game) {}

    // Main thread. The poster may be called from any thread, any number of times.
    Poster Get() const {
        GameScheduler* game = game_;
        const std::uint64_t generation = game->LevelGeneration();
        std::weak_ptr<bool> alive = alive_;
        return [game, generation, alive](std::function<void()> action) {
            game->ExecuteOnMain([game, generation, alive, action = std::move(action)] {
                // The flag lives as long as the owner; both are touched only on the main thread.
                const std::shared_ptr<bool> owner = alive.lock();
                if (!owner || game->LevelGeneration() != generation) return;
                action();
            });
        };
    }

    GameScheduler& Game() const { return *game_; }

private:
    GameScheduler* game_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace Lumavell::Levels::Toolbar
