/*
 * The tests drive the named tweens and colour settables against real engine nodes, without an
 * application or a window. A hand-kept clock feeds the animation manager, and the nodes'
 * properties are read once the tweens have had time to finish. The end values are compared
 * exactly, so a tween must land on its target and not merely near it.
 */
#include "app/UiSettables.h"
#include "engine/Node.h"
#include "toolkit/AnimationManager.h"
#include "toolkit/MultiGraphicColorSettable.h"

#include <gtest/gtest.h>

using namespace Lumavell;
using namespace Uif::Settables;
using Uif::EsType;

namespace {

// The clock lives on between calls of Run, so a second Run continues where the first one ended.
struct Frames {
    Uif::AnimationManager manager;
    double now = 0;
    void Run(float seconds, float dt = 0.02f) {
        for (float t = 0; t < seconds; t += dt) {
            manager.Update(now, dt);
            now += dt;
        }
    }
};

}  // namespace

TEST(UiSettables, NamedTweensMoveTheEngineNodesProperties) {
    Frames f;
    Engine::Node node("Card");
    Engine::Group& group = node.AddGroup();
    Engine::Text& text = node.AddText("0 points");
    node.rect.anchoredPosition = {5, 5};
    node.rect.rotation = {10, 20, 0};

    // The tweens up to the first Then run side by side for 0.2 s; the two shifts follow one after
    // the other, 0.1 s each. The whole takes 0.4 s, well inside the 0.6 s run.
    auto& s = f.manager.New(&node);
    FadeOutFromOne(s, group, 0.2f, EsType::None);
    FadeTo(s, text, Engine::Color{1, 0, 0, 0.5f}, 0.2f, EsType::Linear);
    MoveTo(s, node.rect, {100, 0}, 0.2f, EsType::CubicOut);
    // Only the z angle turns: the x and y angles of 10 and 20 set above must survive.
    RotateTo(s, node.rect, 90, 0.2f, EsType::Linear);
    ScaleFromTo(s, node.rect, {0, 0, 1}, {2, 2, 1}, 0.2f, EsType::BackOut);
    EditTo(s, text, "1500 points", 0.2f, EsType::Linear);
    s.Then();
    // Shifts are relative to where the node is when they begin: MoveTo ends at (100, 0), then come
    // (100, 100) and (100, 200).
    ShiftTo(s, node.rect, {0, 100}, 0.1f, EsType::Linear).Then();
    ShiftTo(s, node.rect, {0, 100}, 0.1f, EsType::Linear);
    f.Run(0.6f);

    EXPECT_EQ(group.alpha, 0.0f);
    EXPECT_EQ(text.color, (Engine::Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(node.rect.anchoredPosition, (Engine::Vec2{100, 200}));
    EXPECT_EQ(node.rect.rotation, (Engine::Vec3{10, 20, 90}));
    EXPECT_EQ(node.rect.scale, (Engine::Vec3{2, 2, 1}));
    EXPECT_EQ(text.text, "1500 points");
    EXPECT_EQ(f.manager.RunningCount(), 0u);
}

TEST(UiSettables, GraphicAlphaKeepsTheHueAndHidingDeactivates) {
    Engine::Node node("Icon");
    Engine::Image& image = node.AddImage(Engine::Color{0.2f, 0.4f, 0.6f, 1});
    GetAlphaFloatSettable(image)->Set(0.25f);
    EXPECT_EQ(image.color, (Engine::Color{0.2f, 0.4f, 0.6f, 0.25f}));
    Uif::Extensions::GraphicExtension::SetAlpha(image, 1);
    EXPECT_EQ(image.color.a, 1.0f);

    HideAndDeactivate(node);
    EXPECT_FALSE(IsVisible(*node.group));
    EXPECT_FALSE(node.Active());
}

TEST(UiSettables, OneColourForSeveralEngineGraphics) {
    Engine::Node block("Block");
    Engine::Image& body = block.AddImage(Engine::Color{1, 1, 1, 0.5f});
    Engine::Text& label = block.AddChild("Label").AddText("x");
    MultiGraphicColorSettable<Engine::Color, Engine::Graphic> multi;
    multi.graphics = {&body, &label};
    // Each graphic keeps its own alpha, so the target's alpha of 1 must not reach the body, which
    // stays at 0.5.
    multi.shouldPerserveAlpha = true;
    Frames f;
    TweenTo(f.manager.New(), Borrow<Engine::Color>(multi), Engine::Color{0, 1, 0, 1}, 0.1f, EsType::Linear);
    f.Run(0.2f);
    EXPECT_EQ(body.color, (Engine::Color{0, 1, 0, 0.5f}));
    EXPECT_EQ(label.color, (Engine::Color{0, 1, 0, 1}));
}
