#pragma once
// A headless application with a small sample page, shared by the engine tests.

#include <memory>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Driver.h"
#include "engine/Ui.h"

namespace Lumavell::Engine::Testing {

inline AppOptions HeadlessOptions(int width = 640, int height = 360) {
    AppOptions o;
    o.headless = true;
    o.width = width;
    o.height = height;
    o.referenceSize = {1280, 720};
    return o;
}

// What the sample page's controls did, for the tests to read.
struct SamplePageLog {
    int clicks = 0;
    std::vector<std::string> submitted;
    std::vector<bool> soundToggles;
    std::vector<int> languages;
    std::vector<float> volumes;
    int scrollEvents = 0;
};

// Canvas (1280 x 720) with "Panel" holding "PlayButton", "Name" (input),
// "Password" (password input), "Sound" (toggle), "Tabs/Easy|Hard" (toggle
// group), "Volume" (slider 0..10 whole numbers), "Language" (drop-down) and
// "List" (scroll view with 20 rows of 50 units, 300 high).
void BuildSamplePage(Application& app, SamplePageLog& log);

}  // namespace Lumavell::Engine::Testing
