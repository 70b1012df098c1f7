// Shows every widget of the engine in a window (or headless) and can save a
// screenshot: lumavell-engine-demo [--headless] [--frames N] [--screenshot out.png]
//                                  [--width W] [--height H]

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "DemoScene.h"
#include "toolkit/Log.h"

using namespace Lumavell;

// Returns 0 on success, 1 when the engine throws and 2 for a bad command line.
int main(int argc, char** argv) {
    Engine::AppOptions options;
    options.title = "Lumavell engine demo";
    int frames = -1;
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Moves i past the value, so the loop does not read it again as an option. A missing value
        // ends the program at once.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--headless") options.headless = true;
        else if (arg == "--frames") frames = std::atoi(next().c_str());
        else if (arg == "--screenshot") screenshot = next();
        else if (arg == "--width") options.width = std::atoi(next().c_str());
        else if (arg == "--height") options.height = std::atoi(next().c_str());
        else {
            std::cerr << "usage: " << argv[0]
                      << " [--headless] [--frames N] [--screenshot out.png] [--width W] [--height H]\n";
            return 2;
        }
    }
    // A negative count means open-ended running, so a headless run without --frames gets a bound
    // here.
    if (options.headless && frames < 0) frames = 10;
    try {
        Engine::Application app(options);
        app.RegisterLevel(0, EngineDemo::BuildDemo);
        app.LoadLevel(0);
        // This path returns before the screenshot code, so a screenshot needs --frames or
        // --headless.
        if (frames < 0) {
            app.Run();
            return 0;
        }
        // Fixed steps make the scene's time independent of the machine's speed: the default 10
        // frames advance it by a sixth of a second.
        for (int i = 0; i < frames && !app.QuitRequested(); ++i) app.Step(1.0f / 60);
        if (!screenshot.empty()) {
            app.SaveScreenshot(screenshot);
            Systemf::Log::Info("screenshot saved to " + screenshot);
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "lumavell-engine-demo: " << e.what() << "\n";
        return 1;
    }
}
