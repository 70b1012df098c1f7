/*
 * Single and timed pictures both go through Capture, which logs a failed save instead of letting
 * it stop the frame. Update counts each routine down by the frame time.
 */
#include "app/Screenshots.h"

#include <exception>
#include <string>
#include <utility>

#include "toolkit/Log.h"

namespace Lumavell::Levels {

Screenshots::Screenshots(Engine::Application& app, std::filesystem::path folder)
    : app_(app), folder_(std::move(folder)) {}

void Screenshots::Capture(const std::filesystem::path& name) {
    const std::filesystem::path path = folder_ / name;
    try {
        app_.SaveScreenshot(path);
        Systemf::Log::Info("Screenshot " + path.string());
    } catch (const std::exception& e) {
        Systemf::Log::Error(std::string("The screenshot could not be saved: ") + e.what());
    }
}

void Screenshots::TakeScreenshot() { Capture("screenshot.png"); }

void Screenshots::StartTakingScreenshots() {
    routines_.push_back({});
    // No time passes, but a new routine starts at 0 and so takes its first picture now.
    Update(0);
}

void Screenshots::Update(float dt) {
    for (Routine& routine : routines_) {
        routine.untilNext -= dt;
        if (routine.untilNext > 0) continue;
        Capture("screenshot-" + std::to_string(routine.n) + ".png");
        ++routine.n;
        // Adding keeps the overshoot: 0.25 left and a frame of 0.5 give -0.25, then 0.75.
        routine.untilNext += INTERVAL;
        // A long frame takes one picture, not a burst.
        if (routine.untilNext <= 0) routine.untilNext = INTERVAL;
    }
}

}  // namespace Lumavell::Levels
