// What points at a node (tweens, translations, hint banners, bindings) meets
// the node's destruction safely: the animation of a node that has gone ends
// with a log line and only its own sequence stops; late answers are dropped.
// Run under AddressSanitizer, each case here wrote into freed memory before.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/AnimationBehaviour.h"
#include "app/ErrorHintController.h"
#include "app/GameScheduler.h"
#include "app/TextTranslator.h"
#include "app/UiSettables.h"
#include "app/WidgetBinding.h"
#include "engine/Application.h"
#include "engine/Ui.h"
#include "support/LogCapture.h"
#include "toolkit/MultiGraphicColorSettable.h"

using namespace Lumavell;
using namespace Lumavell::Engine;
using namespace Uif::Settables;
using Lumavell::Levels::ErrorHintController;
using Lumavell::Levels::GameScheduler;
using Lumavell::Levels::HintBanner;
using Lumavell::Levels::TextTranslator;
using Lumavell::Levels::TextTranslatorTextExtension;
using Uif::EsType;

namespace {

AppOptions Headless() {
    AppOptions o;
    o.headless = true;
    o.width = 320;
    o.height = 180;
    return o;
}

// A running headless application with the animation manager in its loop.
struct RunningApp : ::testing::Test {
    // Declaration order matters: animations is a reference that its initialiser takes from app,
    // which owns the behaviour, so app must stay above it.
    Application app{Headless()};
    AnimationBehaviour& animations = app.AddPersistent(std::make_unique<AnimationBehaviour>(app));
    Testing::LogCapture log;

    // Time advances by a fixed 1/60 s a frame whatever the real clock says, so a tween of 0.5 s
    // needs about 30 frames.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) app.Step(1.0f / 60);
    }
};

// One row of the table below: build puts its tween on the given sequence, aimed at some part of
// the doomed node, and error is the text expected after the sequence's log prefix.
struct DoomedTween {
    const char* name;
    std::function<void(Uif::AnimationSequence&, Node&)> build;
    const char* error;
};

class TweenOnDestroyedNode : public RunningApp, public ::testing::WithParamInterface<DoomedTween> {};

}  // namespace

TEST_P(TweenOnDestroyedNode, EndsOnlyItsOwnSequenceWithALogLine) {
    Node& doomed = app.scene.root.AddChild("Doomed");
    // The rows dereference both n.group and n.text, so the doomed node needs both parts before
    // build runs.
    doomed.AddGroup();
    doomed.AddText("old");
    Node& survivor = app.scene.root.AddChild("Survivor");
    Group& survivorGroup = survivor.AddGroup();

    GetParam().build(animations.manager.New(&doomed), doomed);
    FadeOut(animations.manager.New(&survivor), survivorGroup, 0.5f, EsType::None);
    // Two frames, about 0.03 s, leave both tweens started but far from their end at 0.5 s when the
    // node goes.
    Frames(2);
    doomed.Destroy();  // freed at the end of this frame
    Frames(60);

    // The whole list is compared, so a second error, from the survivor or from the same sequence
    // failing again on a later frame, breaks the test as surely as a missing one.
    EXPECT_EQ(log.Lines(Systemf::LogLevel::Error),
              std::vector<std::string>{std::string("Animation Sequence throws\n") + GetParam().error});
    EXPECT_EQ(survivorGroup.alpha, 0.0f);
    // The failed sequence must leave the manager just as the finished one does.
    EXPECT_EQ(animations.manager.RunningCount(), 0u);
}

// Each row's name becomes the test's suffix, so it must be unique and hold only characters
// GoogleTest accepts. In the DeactivateLater row the node is touched only once the 0.5 s wait is
// over, well after it went but still inside the 60 frames.
INSTANTIATE_TEST_SUITE_P(
    EveryKindOfTarget, TweenOnDestroyedNode,
    ::testing::Values(
        DoomedTween{"MoveTo",
                    [](Uif::AnimationSequence& s, Node& n) {
                        MoveTo(s, n.rect, {0, 100}, 0.5f, EsType::CubicOut);
                    },
                    "the animated element no longer exists"},
        DoomedTween{"FadeOutGroup",
                    [](Uif::AnimationSequence& s, Node& n) { FadeOut(s, *n.group, 0.5f, EsType::None); },
                    "the animated group no longer exists"},
        DoomedTween{"FadeToColour",
                    [](Uif::AnimationSequence& s, Node& n) {
                        FadeTo(s, *n.text, Color{1, 0, 0, 1}, 0.5f, EsType::None);
                    },
                    "the animated graphic no longer exists"},
        DoomedTween{"EditTo",
                    [](Uif::AnimationSequence& s, Node& n) { EditTo(s, *n.text, "new text", 0.5f, EsType::None); },
                    "the animated text no longer exists"},
        DoomedTween{"DeactivateLater", [](Uif::AnimationSequence& s, Node& n) { s.Wait(0.5f).Deactivate(n); },
                    "the object to activate no longer exists"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunningApp, AReplacedPartIsNotWrittenByTheOldTween) {
    Node& label = app.scene.root.AddChild("Label");
    EditTo(animations.manager.New(&label), label.AddText("12"), "3400", 0.5f, EsType::None);
    Frames(2);
    // The node lives on; assigning the pointer frees only the old Text, the one the tween was
    // given. The new one starts empty, and must still be empty after the tween's time has passed.
    label.text = std::make_unique<Text>();
    Frames(40);
    EXPECT_EQ(label.text->text, "");
    EXPECT_TRUE(log.Contains("the animated text no longer exists"));
}

TEST_F(RunningApp, ColourSharedByGraphicsSkipsTheOnesThatWent) {
    Node& block = app.scene.root.AddChild("Block");
    Image& body = block.AddImage();
    Node& label = block.AddChild("Label");
    label.AddText("x");
    auto multi = std::make_unique<MultiGraphicColorSettable<Color, Graphic>>();
    // These are plain pointers that own nothing: body belongs to block, the text to label, so
    // destroying label takes away the second entry alone.
    multi->graphics = {&body, label.text.get()};
    TweenTo(animations.manager.New(), Borrow<Color>(*multi), Color{0, 1, 0, 1}, 0.5f, EsType::Linear);
    Frames(2);
    label.Destroy();
    Frames(40);
    // 42 frames make 0.7 s, past the tween's 0.5 s: the body reached the full target colour
    // although its companion went on the way.
    EXPECT_EQ(body.color, (Color{0, 1, 0, 1}));
    multi->Validate();
    // Validate drops the entry of the destroyed text, leaving the body of the two.
    EXPECT_EQ(multi->graphics.size(), 1u);

    // The settable itself going ends the tween that borrows it.
    TweenTo(animations.manager.New(), Borrow<Color>(*multi), Color{0, 0, 1, 1}, 0.5f, EsType::Linear);
    Frames(2);
    multi.reset();
    Frames(40);
    EXPECT_TRUE(log.Contains("the borrowed settable no longer exists"));
}

TEST(TranslationOfGoneTexts, LateAnswersAreDroppedWithinTheSameLevel) {
    GameScheduler scheduler;
    // Holds the answers back so that the test can give them after the texts are gone.
    std::vector<std::function<void(std::string)>> pending;
    // The hook is static and this lambda refers to the local pending, so it has to be cleared
    // before the test returns.
    TextTranslator::translate = [&](const std::string&, const std::string&, std::function<void(std::string)> done) {
        pending.push_back(std::move(done));
    };
    Node page("Page");
    Node& status = page.AddChild("Status");
    status.AddText("Connecting");
    TextTranslatorTextExtension::Translate(*status.text, "Connected");
    {
        // A translator that outlives its node, and one whose node outlives it.
        auto label = std::make_unique<Node>("Label");
        label->AddText("Play");
        TextTranslator outlives(*label, true);
        label.reset();
        // Asked when the label is already freed; the question still goes out and counts among the
        // three expected below.
        outlives.Translate("Settings");
    }
    page.DestroyChildren();
    // No application runs here, so no end of frame frees the destroyed children and status can
    // still be used. Detaching hands over its ownership, and the reset then frees it at once.
    std::unique_ptr<Node> detached = status.Detach();
    detached.reset();
    for (auto& done : pending) done("answer");
    scheduler.RunMainThreadActions();  // must write into none of the freed texts
    EXPECT_EQ(pending.size(), 3u);
    TextTranslator::translate = nullptr;
}

TEST(HintBannerLifetime, ABannerWhoseNodeWentShowsNothing) {
    Testing::LogCapture log;
    Uif::AnimationManager animations;
    auto root = std::make_unique<Node>("Canvas");
    root->AddChild("Error").AddText();
    root->AddChild("Success").AddText();
    ErrorHintController hints(HintBanner::FromNode(root->Get("Error")), HintBanner::FromNode(root->Get("Success")));
    Systemf::Log::Error("first");
    // One step by hand while the banner nodes still exist, so that root goes with the first
    // message already handled.
    animations.Update(0, 0.02f);
    root.reset();
    Systemf::Log::Error("second");
    hints.HintSuccess("imported");
    // Time 0 was used above, so the steps go on from 0.02 to 0.58 s; by then no banner animation
    // may be left running.
    for (int i = 1; i < 30; ++i) animations.Update(i * 0.02, 0.02f);
    EXPECT_EQ(animations.RunningCount(), 0u);
}

TEST_F(RunningApp, ABindingMayOutliveItsControl) {
    struct Page : Uif::Binding::TwoWayBindable {
        bool vibrate = true;
        Page() { AddField("vibrate", vibrate); }
    } page;
    Node& canvas = app.scene.root.AddChild("Canvas");
    Toggle& toggle = Ui::MakeToggle(canvas, "Vibrate", "Vibrate");
    // Held by pointer so that the test can also run the binding's destructor after its control has
    // gone.
    auto binding = std::make_unique<WidgetBinding>(toggle, page, "vibrate", true);
    EXPECT_TRUE(toggle.IsOn());
    toggle.node->Destroy();
    // Destroy takes effect at the end of a frame, so without this step the toggle would still
    // exist when Pull runs.
    Frames(1);
    page.vibrate = false;
    binding->Pull();
    binding.reset();
    // Neither Pull nor the binding's end may write the toggle's old true back into the page.
    EXPECT_FALSE(page.vibrate);
}

TEST_F(RunningApp, AControlMayOutliveThePageItIsBoundTo) {
    struct Page : Uif::Binding::TwoWayBindable {
        bool vibrate = true;
        Page() { AddField("vibrate", vibrate); }
    };
    auto page = std::make_unique<Page>();
    Node& canvas = app.scene.root.AddChild("Canvas");
    Toggle& toggle = Ui::MakeToggle(canvas, "Vibrate", "Vibrate");
    WidgetBinding binding(toggle, *page, "vibrate", true);
    EXPECT_TRUE(toggle.IsOn());
    page.reset();
    toggle.SetIsOn(false);  // the change event reaches a binding whose page has gone
    binding.Pull();
    // The player's change stays: with no page to read from, Pull must not bring back the earlier
    // true.
    EXPECT_FALSE(toggle.IsOn());
}
