/*
 * Builds the menu into the scene root: a background, the title, the loaded piece's name and three
 * buttons. The play buttons run the caller's actions, while Quit goes straight to the application.
 */
#include "MenuLevel.h"

#include "engine/Markup.h"
#include "engine/Ui.h"

namespace Lumavell {

void BuildMenuLevel(Engine::Application& app, const MenuActions& actions) {
    using namespace Engine;
    app.scene.referenceSize = {1920, 1080};
    Node& root = app.scene.root;
    Node& background = Ui::Panel(root, "Background", Color::Hex(0x0E1230));
    background.rect.Fill();
    Node& title = Ui::Label(root, "Title", "Lumavell", 120);
    title.rect.At({0.5f, 0.5f}).Pos({0, 260}).Size({1200, 160});
    title.text->bold = true;
    // The name is read once, when the menu is built. The check is needed because calling an empty
    // std::function throws; markup characters in a name are escaped.
    Node& piece = Ui::Label(root, "Piece", EscapeMarkup(actions.pieceName ? actions.pieceName() : ""), 34);
    piece.rect.At({0.5f, 0.5f}).Pos({0, 130}).Size({1600, 60});
    piece.text->color = {1, 1, 1, 0.75f};
    // Rows are 120 apart and 90 high, leaving a gap of 30.
    auto button = [&](std::string name, std::string label, float y, std::function<void()> click) {
        Button& b = Ui::MakeButton(root, std::move(name), std::move(label));
        b.node->rect.At({0.5f, 0.5f}).Pos({0, y}).Size({420, 90});
        b.node->Get("Text").text->fontSize = 36;
        b.onClick.Subscribe(std::move(click));
    };
    button("PlayButton", "Play", 0, actions.play);
    button("AutoButton", "Watch autoplay", -120, actions.playAuto);
    button("QuitButton", "Quit", -240, [&app] { app.Quit(); });
}

}  // namespace Lumavell
