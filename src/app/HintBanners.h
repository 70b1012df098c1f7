#pragma once
// The error and success banners at the top of the screen, with the hint
// controller that fills them, added to a level on top of its own nodes. The
// program adds them to every level it loads:
//
//   app.onLevelLoaded.Subscribe([&app](int) { AddHintBanners(app); });

#include "app/ErrorHintController.h"
#include "engine/Application.h"

namespace Lumavell::Levels {

// Builds "HintBanners/ErrorBanner" and "HintBanners/SuccessBanner" (each
// with a "Text") under the scene root and adds their controller as a
// behaviour of the current level.
ErrorHintController& AddHintBanners(Engine::Application& app);

}  // namespace Lumavell::Levels
