/*
 * Builds the splash scene in the constructor, then plays it in Start as one animation sequence
 * whose last step loads the song-selection level. The constructor fills splashGroups and
 * versionText, which Start walks and writes, and the animation manager must exist by the time
 * Start runs.
 */
#include "app/songselect/WelcomeLevelScheduler.h"

#include "app/GameScheduler.h"
#include "app/UiSettables.h"
#include "engine/Markup.h"
#include "engine/Ui.h"
#include "toolkit/AnimationManager.h"
#include "toolkit/Easing.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels {

using Engine::Node;

WelcomeLevelScheduler::WelcomeLevelScheduler(Engine::Application& app, std::string versionName)
    : app_(app), version_(std::move(versionName)) {
    app.scene.referenceSize = {1920, 1080};
    app.scene.matchHeight = true;
    Node& root = app.scene.root;
    Engine::Ui::Panel(root, "Background", Engine::Color::Hex(0x0E1230)).rect.Fill();
    auto group = [&](const char* name, const char* text, float size) {
        Node& g = root.AddChild(name);
        g.rect.Fill();
        // Starts transparent, so nothing shows between building the scene and the fade-in queued
        // by Start.
        g.AddGroup().alpha = 0;
        Node& label = Engine::Ui::Label(g, "Text", text, size);
        label.rect.At({0.5f, 0.5f}).Size({1600, 300});
        label.text->bold = true;
        splashGroups.push_back(&g);
    };
    group("Splash", "Lumavell", 160);
    Node& version = Engine::Ui::Label(root, "Version", "", 28, Engine::TextAlign::LowerRight);
    version.rect.At({1, 0}).Pos({-30, 20}).Size({800, 50});
    version.text->color = {1, 1, 1, 0.6f};
    versionText = &version;
}

void WelcomeLevelScheduler::Register(Engine::Application& app, std::string version) {
    // The version is captured by value because the factory runs after Register has returned.
    app.RegisterLevel(GameScheduler::WELCOME_LEVEL_BUILD_INDEX, [version](Engine::Application& a) {
        a.Add(std::make_unique<WelcomeLevelScheduler>(a, version));
    });
}

void WelcomeLevelScheduler::Start() {
    using namespace Uif::Settables;
    const int rate = app_.DisplayRefreshRate();
    app_.targetFrameRate = rate;
    Systemf::Log::Info("refresh rate: " + std::to_string(rate));
    versionText->text->text = Engine::EscapeMarkup(version_);
    auto* anim = Uif::AnimationManager::instance;
    // Without the manager the sequence could not run, and the level would stay on the splash with
    // nothing to load the next one.
    if (anim == nullptr) throw std::logic_error("the splash level needs the animation manager");
    auto& s = anim->New();
    s.Wait(0.5f);
    for (Node* g : splashGroups) {
        s.Set(GetAlphaFloatSettable(*g->group), 0.0f);
        FadeIn(s, *g->group, 0.5f, Uif::EsType::None);
        s.Then().Wait(2.0f);
        FadeOut(s, *g->group, 0.5f, Uif::EsType::None);
        // The next group's fade-in starts with this fade-out.
    }
    // Then holds the load back until the last fade-out is over; a step added without it would
    // start together with that fade-out.
    s.Then().Call([this] {
        Systemf::Log::Info("Loading SongSelect");
        app_.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    });
}

}  // namespace Lumavell::Levels
