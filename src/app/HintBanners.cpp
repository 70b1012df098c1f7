#include "app/HintBanners.h"

#include <memory>

#include "engine/Ui.h"

namespace Lumavell::Levels {

namespace {

Engine::Node& Banner(Engine::Node& parent, const char* name, Engine::Color color) {
    Engine::Node& banner = Engine::Ui::Panel(parent, name, color);
    // Anchored position (0, 0) is where a hint shows: just below the top edge.
    banner.rect.anchorMin = banner.rect.anchorMax = {0.5f, 1};
    banner.rect.pivot = {0.5f, 1};
    banner.rect.sizeDelta = {1400, 64};
    banner.image->raycastTarget = false;
    Engine::Node& text = Engine::Ui::Label(banner, "Text", "", 28);
    text.rect.Fill(24, 4, 24, 4);
    // Messages quote files and settings: plain text, cut to the banner.
    text.text->richText = false;
    text.text->ellipsis = true;
    return banner;
}

}  // namespace

ErrorHintController& AddHintBanners(Engine::Application& app) {
    Engine::Node& layer = app.scene.root.AddChild("HintBanners");
    layer.rect.Fill();
    Engine::Node& error = Banner(layer, "ErrorBanner", {0.55f, 0.12f, 0.14f, 0.92f});
    Engine::Node& success = Banner(layer, "SuccessBanner", {0.1f, 0.4f, 0.22f, 0.92f});
    return app.Add(std::make_unique<ErrorHintController>(HintBanner::FromNode(error, "Text"),
                                                         HintBanner::FromNode(success, "Text")));
}

}  // namespace Lumavell::Levels
