#pragma once
// Screen captures bound to controls: one picture, or one every second until
// stopped. Names are relative to a folder given at construction (the data
// folder in the game), so they land where the player's own files are.
//
//   Screenshots shots(app, dataDirectory);
//   shots.TakeScreenshot();            // screenshot.png
//   shots.StartTakingScreenshots();    // screenshot-0.png now, screenshot-1.png a second later, ...
//   shots.Update(dt);                  // every frame
//   shots.StopTakingScreenshots();     // every routine

#include <filesystem>
#include <vector>

#include "engine/Application.h"

namespace Lumavell::Levels {

class Screenshots {
public:
    static constexpr float INTERVAL = 1.0f;

    // The application must outlive this object.
    Screenshots(Engine::Application& app, std::filesystem::path folder);

    // A capture that cannot be written is logged as an error.
    void TakeScreenshot();
    // Each call starts a routine of its own, counting from 0.
    void StartTakingScreenshots();
    void StopTakingScreenshots() { routines_.clear(); }
    void Update(float dt);

    bool Taking() const { return !routines_.empty(); }

private:
    struct Routine {
        int n = 0;
        float untilNext = 0;
    };
    void Capture(const std::filesystem::path& name);

    Engine::Application& app_;
    std::filesystem::path folder_;
    std::vector<Routine> routines_;
};

}  // namespace Lumavell::Levels
