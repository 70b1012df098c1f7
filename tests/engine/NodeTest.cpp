// Rect transforms, activity, sibling order, paths and templates.

#include <gtest/gtest.h>

#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Templates.h"
#include "engine/Texture.h"
#include "engine/Toggle.h"
#include "engine/Ui.h"

using namespace Lumavell::Engine;

namespace {

// A 1000 x 500 parent with its lower-left corner at the canvas origin.
Node& Parent(Node& root) {
    root.rect.Fill();
    // Lays the tree out from the root down. Tests call this after setting the rectangles, because
    // bounds read later come from this pass; a change made afterwards needs another layout.
    root.LayoutUnder({}, {0, 0, 1000, 500});
    return root;
}

struct LayoutCase {
    const char* name;
    // Anchors are fractions of the parent's size. The position is the offset from the anchor point
    // to the child's pivot, and sizeDelta is added to the span between the anchors, so it is the
    // plain size when both anchors coincide.
    Vec2 anchorMin, anchorMax, pivot, position, sizeDelta;
    Rect expected;  // canvas bounds
};

class RectLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RectLayout, PlacesTheRectangleInCanvasUnits) {
    const LayoutCase& c = GetParam();
    Node root("root");
    Node& child = root.AddChild("child");
    child.rect.anchorMin = c.anchorMin;
    child.rect.anchorMax = c.anchorMax;
    child.rect.pivot = c.pivot;
    child.rect.anchoredPosition = c.position;
    child.rect.sizeDelta = c.sizeDelta;
    // The layout runs last, once all five fields of the rectangle are set.
    Parent(root);
    Rect b = child.WorldBounds();
    EXPECT_NEAR(b.x, c.expected.x, 1e-3);
    EXPECT_NEAR(b.y, c.expected.y, 1e-3);
    EXPECT_NEAR(b.width, c.expected.width, 1e-3);
    EXPECT_NEAR(b.height, c.expected.height, 1e-3);
}

// For "stretchedWithMargins" the width is 1000 - 30 = 970 and the height 500 - 20 = 480. The pivot
// lies at (505, 250), so the lower-left corner is (505 - 485, 250 - 240) = (20, 10). For
// "topRight" the pivot lies at (960, 460), and taking off 400 x 300 gives (560, 160). The case
// names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectLayout,
    ::testing::Values(
        LayoutCase{"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {450, 225, 100, 50}},
        // The block templates: anchored bottom-left, pivot at the bottom centre.
        LayoutCase{"bottomLeftPivotBottom", {0, 0}, {0, 0}, {0.5f, 0}, {200, 80}, {100, 0}, {150, 80, 100, 0}},
        LayoutCase{"topRight", {1, 1}, {1, 1}, {1, 1}, {-40, -40}, {400, 300}, {560, 160, 400, 300}},
        LayoutCase{"stretchedWithMargins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {5, 0}, {-30, -20}, {20, 10, 970, 480}},
        LayoutCase{"topBand", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 60}, {0, 440, 1000, 60}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NodeTransform, ScaleAndRotationTurnAboutThePivot) {
    Node root("root");
    Node& child = root.AddChild("child");
    child.rect.At({0, 0}).Pos({100, 100}).Size({40, 20});  // pivot at its lower-left corner
    child.rect.rotation.z = 90;
    child.rect.scale = {2, 2, 1};
    Parent(root);
    // Turned counter-clockwise (y up): the rectangle now extends to the left.
    Rect b = child.WorldBounds();
    // Scaling turns 40 x 20 into 80 x 40, and the quarter turn about (100, 100) swaps the sides.
    // The rectangle therefore spans 60 to 100 across and 100 to 180 upwards.
    EXPECT_NEAR(b.x, 60, 1e-3);
    EXPECT_NEAR(b.y, 100, 1e-3);
    EXPECT_NEAR(b.width, 40, 1e-3);
    EXPECT_NEAR(b.height, 80, 1e-3);
}

TEST(NodeTransform, UpdateLayoutSeesAncestorChangesMadeThisFrame) {
    Node root("root");
    Node& panel = root.AddChild("panel");
    panel.rect.Fill();
    Node& child = panel.AddChild("child");
    child.rect.Fill();
    Parent(root);
    // The panel shrinks to 1000 - 500 = 500 after the layout has run. Updating just the child must
    // refresh the panel first, or the child would still measure 1000.
    panel.rect.sizeDelta = {-500, 0};
    child.UpdateLayout();
    EXPECT_FLOAT_EQ(child.Size().x, 500);
}

TEST(NodeTransform, StackingSkipsInactiveChildrenAndFitsTheParent) {
    Node root("root");
    Node& content = root.AddChild("Content");
    content.rect.anchorMin = {0, 1};
    content.rect.anchorMax = {1, 1};
    content.rect.pivot = {0.5f, 1};
    content.rect.sizeDelta = {0, 0};
    // Each row gets a fixed height; the middle one, of 60, is switched off next and must leave
    // neither its height nor a gap.
    for (float h : {40.0f, 60.0f, 30.0f}) content.AddChild("Row").rect.sizeDelta = {0, h};
    content.Child(1).SetActive(false);
    // The arguments are the spacing of 10, the padding of 5 and whether the content takes on the
    // resulting height, which the next check confirms as 90.
    EXPECT_FLOAT_EQ(Ui::StackVertically(content, 10, 5, true), 5 + 40 + 10 + 30 + 5);
    EXPECT_FLOAT_EQ(content.rect.sizeDelta.y, 90);
    Parent(root);
    // Rows stack downwards from the parent's top at 500, so the bottom edge of the last row is at
    // 415. The padding also narrows the rows on both sides, from 1000 to 990.
    EXPECT_NEAR(content.Child(2).WorldBounds().y, 500 - 5 - 40 - 10 - 30, 1e-3);
    EXPECT_NEAR(content.Child(2).WorldBounds().width, 990, 1e-3);
}

TEST(NodeActivity, FollowsAncestorsAndReportsChanges) {
    Node root("root");
    Node& a = root.AddChild("a");
    Node& b = a.AddChild("b");
    std::vector<bool> seen;
    b.activeChanged += [&](bool active) { seen.push_back(active); };
    a.SetActive(false);
    // Active() is the node's own switch, whereas ActiveInHierarchy() also needs every ancestor to
    // be on.
    EXPECT_TRUE(b.Active());
    EXPECT_FALSE(b.ActiveInHierarchy());
    b.SetActive(false);  // no change in hierarchy: no event
    a.SetActive(true);
    b.SetActive(true);
    // Only hiding and showing in the hierarchy count: switching "a" off gives false, and "b" gives
    // true once both are on again. Switching "a" on alone changes nothing for "b", which is still
    // off itself.
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    // A child added under an inactive parent is inactive in the hierarchy.
    a.SetActive(false);
    EXPECT_FALSE(a.AddChild("c").ActiveInHierarchy());
}

// Handlers of activeChanged that change the tree while the tree is being
// walked: "fill my list when I become visible", "drop a sibling", "hide my
// parent again". Under AddressSanitizer each used freed memory before.
TEST(NodeActivity, HandlersMayChangeTheTreeWhileItIsWalked) {
    Node root("root");
    Node& list = root.AddChild("List");
    Node& header = list.AddChild("Header");
    Node& footer = list.AddChild("Footer");
    Node& spare = list.AddChild("Spare");
    // Detach() hands over ownership, so the node has to be kept here to be examined at the end.
    std::unique_ptr<Node> kept;
    header.activeChanged += [&](bool active) {
        // Hiding is ignored, and a filled "kept" stops the handler from changing the tree a second
        // time.
        if (!active || kept) return;
        for (int i = 0; i < 40; ++i) list.AddChild("Item");  // reallocates the list's children
        kept = spare.Detach();                               // and removes one ahead of the walk
    };
    std::vector<bool> footerSeen;
    footer.activeChanged += [&](bool active) { footerSeen.push_back(active); };

    list.SetActive(false);
    list.SetActive(true);

    // Header, Footer and 40 new items make 42; Spare has been taken out.
    ASSERT_EQ(list.ChildCount(), 42u);
    for (const auto& child : list.Children()) EXPECT_TRUE(child->ActiveInHierarchy()) << child->name;
    // Footer comes after the node whose handler changes the tree, yet it must get each report
    // exactly once.
    EXPECT_EQ(footerSeen, (std::vector<bool>{false, true}));
    EXPECT_EQ(kept->Parent(), nullptr);
}

TEST(NodeActivity, AHandlerThatHidesTheParentAgainWins) {
    Node root("root");
    Node& page = root.AddChild("Page");
    Node& first = page.AddChild("First");
    Node& second = page.AddChild("Second");
    std::vector<bool> pageSeen, secondSeen;
    page.activeChanged += [&](bool active) { pageSeen.push_back(active); };
    second.activeChanged += [&](bool active) { secondSeen.push_back(active); };
    first.activeChanged += [&](bool active) {
        // The check on "active" matters: hiding the page reports false to this same handler, which
        // must then do nothing.
        if (active) page.SetActive(false);
    };
    // The page has to be hidden first so that showing it is a real change. The reports of this
    // preparation are cleared.
    page.SetActive(false);
    pageSeen.clear();
    secondSeen.clear();
    page.SetActive(true);
    EXPECT_FALSE(page.ActiveInHierarchy());
    EXPECT_FALSE(second.ActiveInHierarchy());
    // The page never reports a "true" that was already overtaken.
    EXPECT_EQ(pageSeen, (std::vector<bool>{false}));
    // The second child may hear nothing at all, or true followed by false, but the last thing it
    // hears must not be true.
    EXPECT_TRUE(secondSeen.empty() || secondSeen.back() == false);
}

TEST(NodeTree, DestroyChildrenWhileHandlersAddAndDestroy) {
    Node root("root");
    Node& list = root.AddChild("List");
    for (int i = 0; i < 4; ++i) list.AddChild("Old" + std::to_string(i));
    Node& other = root.AddChild("Other");
    // Only the first of the four old children has a handler, so the list grows while the other
    // three are still to be destroyed.
    list.Child(0).activeChanged += [&](bool active) {
        if (active) return;
        for (int i = 0; i < 40; ++i) list.AddChild("Placeholder");
        other.Destroy();
    };
    // Only the children present at the start are destroyed; the placeholders added on the way
    // survive.
    list.DestroyChildren();
    int destroyed = 0, placeholders = 0;
    // Destroyed nodes stay among the children until they are swept, so both kinds are met here, 44
    // in all.
    for (const auto& child : list.Children()) {
        if (child->IsDestroyed()) {
            ++destroyed;
            EXPECT_FALSE(child->ActiveInHierarchy());
        } else {
            ++placeholders;
            EXPECT_EQ(child->name, "Placeholder");
        }
    }
    EXPECT_EQ(destroyed, 4);
    EXPECT_EQ(placeholders, 40);
    EXPECT_TRUE(other.IsDestroyed());
    while (list.ChildCount() > 0) list.Child(0).Detach();
    // Dropping the detached node frees it. The pending count is shared beyond this tree, so a test
    // has to bring it back to 0 or later tests would start from a wrong number.
    other.Detach();
    EXPECT_EQ(PendingDestroyCount(), 0);
}

TEST(NodeTree, SiblingOrderPathsAndErrors) {
    Node root("root");
    Node& canvas = root.AddChild("Canvas");
    Node& first = canvas.AddChild("First");
    canvas.AddChild("Second");
    Node& third = canvas.AddChild("Third");
    // The order becomes Third, First, Second, and moving First to the end makes it Third, Second,
    // First.
    third.SetAsFirstSibling();
    first.SetAsLastSibling();
    EXPECT_EQ(canvas.Child(0).name, "Third");
    EXPECT_EQ(canvas.Child(2).name, "First");
    // An index below the range is clamped to 0, whereas reading a child past the end throws.
    first.SetSiblingIndex(-5);
    EXPECT_EQ(first.SiblingIndex(), 0);
    EXPECT_THROW(canvas.Child(3), std::out_of_range);

    Node& deep = first.AddChild("Deep");
    EXPECT_EQ(root.Find("Canvas/First/Deep"), &deep);
    // A path leaves out the root's own name, so it can be passed back to the root's Find().
    EXPECT_EQ(deep.Path(), "Canvas/First/Deep");
    EXPECT_EQ(root.Find("Canvas/Missing"), nullptr);
    // Get() throws where Find() returns null.
    EXPECT_THROW(root.Get("Canvas/Missing/Deep"), std::runtime_error);
    // Moving a node under its own descendant would make a cycle, so it is refused.
    EXPECT_THROW(canvas.SetParent(deep), std::invalid_argument);

    // Siblings may share a name. An index in brackets counts from 0 among them, no index means the
    // first, and an index that is too high or not a number finds nothing.
    for (int i = 0; i < 3; ++i) deep.AddChild("Item").AddText(std::to_string(i));
    EXPECT_EQ(root.Get("Canvas/First/Deep/Item[2]").text->text, "2");
    EXPECT_EQ(root.Get("Canvas/First/Deep/Item").text->text, "0");
    EXPECT_EQ(root.Find("Canvas/First/Deep/Item[3]"), nullptr);
    EXPECT_EQ(root.Find("Canvas/First/Deep/Item[x]"), nullptr);

    // Moving keeps the same node object, so the reference stays valid.
    deep.SetParent(third);
    EXPECT_EQ(root.Find("Canvas/Third/Deep"), &deep);
    EXPECT_EQ(first.ChildCount(), 0u);
}

TEST(NodeTree, DestroyHidesAtOnceAndRemovesAtTheSweep) {
    Node root("root");
    Node& a = root.AddChild("a");
    a.AddChild("inner");
    a.Destroy();
    EXPECT_FALSE(a.ActiveInHierarchy());
    // Lookups skip a destroyed node although it still counts as a child until it is removed.
    EXPECT_EQ(root.Find("a"), nullptr);
    EXPECT_EQ(root.ChildCount(), 1u);
    EXPECT_EQ(PendingDestroyCount(), 1);
    root.Child(0).Detach();  // a destroyed node can still be taken out and dropped
    EXPECT_EQ(PendingDestroyCount(), 0);
}

TEST(NodeTemplate, CloneCopiesTheSubtreeAndPointsWidgetsIntoTheCopy) {
    Node prototype("Item");
    prototype.AddImage(Color::Hex(0x112233));
    Node& label = prototype.AddChild("Text");
    label.AddText("<b>title</b>", 18);
    Node& hidden = prototype.AddChild("Hidden");
    hidden.SetActive(false);
    Button& button = prototype.AddWidget<Button>();
    // This points at the prototype's own label; in each copy it must point at the copy's label
    // instead.
    button.targetGraphic = &label;
    int clicks = 0;
    button.onClick += [&] { ++clicks; };
    prototype.SetActive(false);  // templates usually wait inactive

    Node list("List");
    Node& a = list.Instantiate(prototype);
    Node& b = list.Instantiate(prototype);
    // Instantiating switches the copy's root on, but a child that was off in the prototype stays
    // off.
    EXPECT_TRUE(a.ActiveInHierarchy());
    EXPECT_FALSE(a.Get("Hidden").Active());
    EXPECT_EQ(a.Get("Text").text->text, "<b>title</b>");
    EXPECT_EQ(a.image->color, Color::Hex(0x112233));
    EXPECT_EQ(a.Get<Button>()->targetGraphic, &a.Get("Text"));
    EXPECT_EQ(a.Get<Button>()->node, &a);
    // Listeners stay with the prototype; copies get their own.
    a.Get<Button>()->Click();
    EXPECT_EQ(clicks, 0);
    b.Get("Text").text->text = "changed";
    EXPECT_EQ(label.text->text, "<b>title</b>");
}

// Climbs from the node itself to the top. A null pointer gives false, so a control whose pointer
// was left empty fails the checks as well.
bool Inside(const Node* n, const Node& root) {
    for (; n; n = n->Parent())
        if (n == &root) return true;
    return false;
}

TEST(NodeTemplate, ClonedControlsPointIntoTheirCopy) {
    Node prototypes("Prototypes");
    Ui::MakeSlider(prototypes, "Slider", 0, 1, 0.5f);
    Ui::MakeScrollView(prototypes, "List");
    Ui::MakeInput(prototypes, "Input", "hint");
    Ui::MakeDropdown(prototypes, "Choice", {"a", "b"});
    Ui::MakeToggle(prototypes, "Check", "check", true);
    Node page("Page");
    Node& slider = page.Instantiate(prototypes.Get("Slider"));
    EXPECT_TRUE(Inside(slider.Get<Slider>()->fillRect, slider));
    EXPECT_TRUE(Inside(slider.Get<Slider>()->handleRect, slider));
    // The value is copied along with the structure, as is the state of the toggle below.
    EXPECT_EQ(slider.Get<Slider>()->Value(), 0.5f);
    Node& list = page.Instantiate(prototypes.Get("List"));
    EXPECT_TRUE(Inside(list.Get<ScrollView>()->content, list));
    EXPECT_TRUE(Inside(list.Get<ScrollView>()->viewport, list));
    Node& input = page.Instantiate(prototypes.Get("Input"));
    EXPECT_TRUE(Inside(input.Get<TextInput>()->textComponent, input));
    EXPECT_TRUE(Inside(input.Get<TextInput>()->placeholder, input));
    Node& choice = page.Instantiate(prototypes.Get("Choice"));
    EXPECT_TRUE(Inside(choice.Get<Dropdown>()->captionText, choice));
    Node& check = page.Instantiate(prototypes.Get("Check"));
    EXPECT_TRUE(Inside(check.Get<Toggle>()->graphic, check));
    EXPECT_TRUE(check.Get<Toggle>()->IsOn());
}

TEST(NodeTemplate, ClonedTogglesJoinTheirGroup) {
    Node root("root");
    Node& tabs = root.AddChild("Tabs");
    ToggleGroup& group = tabs.AddWidget<ToggleGroup>();
    Node prototype("Tab");
    prototype.AddImage();
    Toggle& t = prototype.AddWidget<Toggle>();
    t.SetGroup(&group);
    Node& one = tabs.Instantiate(prototype);
    Node& two = tabs.Instantiate(prototype);
    one.Get<Toggle>()->SetIsOn(true);
    // Turning the second copy on must turn the first one off, which works only if both copies
    // joined the same group as the prototype.
    two.Get<Toggle>()->SetIsOn(true);
    EXPECT_FALSE(one.Get<Toggle>()->IsOn());
    EXPECT_EQ(group.ActiveToggle(), two.Get<Toggle>());
    EXPECT_EQ(group.Toggles().size(), 3u);  // the prototype's and the two copies
}

TEST(NodeTemplate, NamedTemplatesInstantiateCopiesAndNameTheMissingOne) {
    auto sparks = std::make_unique<Node>("Sparks");
    sparks->AddImage().texture = std::make_shared<Texture>(40, 20);
    sparks->image->pixelsPerUnit = 2;
    // Works from the texture and the pixels per unit, so both are set before: 40 x 20 pixels at 2
    // per unit give 20 x 10.
    sparks->SetNativeSize();
    EXPECT_EQ(sparks->rect.sizeDelta, (Vec2{20, 10}));
    // The registry takes over the node, so the local pointer is empty from here on and the
    // template is reached by name.
    Templates::Register("Sparks/Default", std::move(sparks));
    Node layer("Layer");
    Node& a = Templates::Instantiate("Sparks/Default", layer);
    EXPECT_TRUE(a.ActiveInHierarchy());
    EXPECT_FALSE(Templates::Get("Sparks/Default").Active());
    EXPECT_EQ(a.image->texture, Templates::Get("Sparks/Default").image->texture);  // textures are shared
    try {
        Templates::Instantiate("Sparks/Nope", layer);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("Sparks/Nope"), std::string::npos);
    }
    // The registry outlives this test, so it is emptied to keep the template out of others.
    Templates::Clear();
}

}  // namespace
