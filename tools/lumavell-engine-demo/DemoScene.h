#pragma once
// The engine demo's one screen: every widget, the text markup, icon glyphs,
// images (simple, sliced, tiled, from code), a clipped scroll list and a
// particle burst. Shared by the demo program and its screenshot test.

#include <string>

#include "engine/Application.h"

namespace Lumavell::EngineDemo {

inline constexpr Engine::Color BACKGROUND = {0.07f, 0.08f, 0.12f, 1};
inline constexpr Engine::Color SWATCH = {0.9f, 0.3f, 0.2f, 1};

// Builds the screen under app.scene.root and adds its behaviour (animation,
// status line). Node paths: "Canvas/Title", "Canvas/Controls/...",
// "Canvas/Images/Swatch|Checker|Sliced|Tiled", "Canvas/List", "Canvas/Status",
// "Canvas/Spinner", "Canvas/Sparks".
void BuildDemo(Engine::Application& app);

}  // namespace Lumavell::EngineDemo
