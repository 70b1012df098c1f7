/*
 * Opens a drop-down's option list as a temporary tree under the root and applies the chosen
 * option. Show builds a blocker over the screen with a scroll view and a button per option; Hide
 * destroys it, and Update notices when it vanished by other means. The file-wide open pointer
 * names the drop-down whose list is showing. The buttons' handlers reach the drop-down through
 * shared_, whose owner is cleared when it is destroyed.
 */
#include "engine/Dropdown.h"

#include <algorithm>

#include "engine/Button.h"
#include "engine/Markup.h"
#include "engine/Ui.h"

namespace Lumavell::Engine {

namespace {
// The blocker covers the screen, so at most one list is open at a time.
Dropdown* open = nullptr;
}  // namespace

// The result tells the caller whether there was a list to close.
bool Dropdown::HideOpen() {
    if (!open) return false;
    open->Hide();
    return true;
}

Dropdown::Dropdown() : shared_(std::make_shared<Shared>(Shared{this})) {}

// The copy gets a Shared of its own, so its list's handlers act on it and not on the original.
// blocker_ is not copied: the copy starts closed.
Dropdown::Dropdown(const Dropdown& other)
    : Widget(other),
      onValueChanged(other.onValueChanged),
      options(other.options),
      captionText(other.captionText),
      targetGraphic(other.targetGraphic),
      itemHeight(other.itemHeight),
      maxVisibleItems(other.maxVisibleItems),
      fontSize(other.fontSize),
      shared_(std::make_shared<Shared>(Shared{this})),
      value_(other.value_) {}

// The open list belongs to the level's tree, which may already be gone; the
// list's handlers learn through `shared_` that this drop-down went away.
Dropdown::~Dropdown() {
    // Cleared first, so handlers still held by the list find no owner from here on.
    shared_->owner = nullptr;
    // Otherwise the blocker would cover the screen with nothing to close it.
    Hide();
}

void Dropdown::Remap(const NodeMap& map) {
    // A null pointer or one without an entry in the map is left as it is.
    if (auto it = captionText ? map.find(captionText) : map.end(); it != map.end()) captionText = it->second;
    if (auto it = targetGraphic ? map.find(targetGraphic) : map.end(); it != map.end()) targetGraphic = it->second;
}

void Dropdown::SetValueWithoutNotify(int index) {
    // With 3 options, 7 becomes 2 and -1 becomes 0. No options gives 0, and RefreshShownValue then
    // shows an empty caption instead of indexing.
    value_ = options.empty() ? 0 : std::clamp(index, 0, static_cast<int>(options.size()) - 1);
    RefreshShownValue();
}

void Dropdown::SetValue(int index) {
    int before = value_;
    SetValueWithoutNotify(index);
    // Compares after clamping: with 3 options and the last one chosen, SetValue(9) stays at 2 and
    // sends no event.
    if (value_ != before) onValueChanged.Invoke(value_);
}

void Dropdown::RefreshShownValue() {
    if (!captionText || !captionText->text) return;
    // Options are shown literally. The list's items get the same effect from EscapeMarkup.
    captionText->text->richText = false;
    captionText->text->text = options.empty() ? std::string() : options[value_];
}

void Dropdown::Show() {
    if (IsExpanded() || !node || !IsInteractable()) return;
    Node* root = node;
    while (root->Parent()) root = root->Parent();
    node->UpdateLayout();

    Node& blocker = root->AddChild("Blocker");
    blocker.rect.Fill();
    blocker.AddImage(Color::Clear());
    // The handlers capture this pointer by value instead of `this`, since the list's buttons may
    // outlive the drop-down.
    auto shared = shared_;
    Button& close = blocker.AddWidget<Button>();
    close.onClick += [shared] {
        if (shared->owner) shared->owner->Hide();
    };
    blocker_ = Uif::WeakRef(blocker);
    // Must come before the assignment below, which would lose the pointer to the other drop-down
    // and leave its list open.
    if (open && open != this) open->Hide();
    open = this;

    Rect bounds = node->WorldBounds();
    // At least one row high, even without options.
    int visible = std::max(1, std::min(static_cast<int>(options.size()), maxVisibleItems));
    ScrollView& list = Ui::MakeScrollView(blocker, "Dropdown List");
    Node& listNode = *list.node;
    listNode.rect.anchorMin = listNode.rect.anchorMax = {0, 0};
    // The list's top-left corner sits on the drop-down's bottom-left corner, so it hangs
    // downwards.
    listNode.rect.pivot = {0, 1};
    listNode.rect.anchoredPosition = {bounds.x, bounds.y};
    listNode.rect.sizeDelta = {bounds.width, visible * itemHeight};
    // Keep the list on screen: open upwards when there is no room below.
    if (bounds.y - visible * itemHeight < 0) {
        // With the drop-down's bottom at y 60 and 5 rows of 30, the list would end at -90. Its
        // bottom-left corner then goes on the drop-down's top edge instead.
        listNode.rect.pivot = {0, 0};
        listNode.rect.anchoredPosition = {bounds.x, bounds.y + bounds.height};
    }
    Node& content = *list.content;
    content.rect.sizeDelta = {0, options.size() * itemHeight};
    for (std::size_t i = 0; i < options.size(); ++i) {
        Button& item = Ui::MakeButton(content, "Item " + std::to_string(i), EscapeMarkup(options[i]));
        Node& itemNode = *item.node;
        itemNode.rect.anchorMin = {0, 1};
        itemNode.rect.anchorMax = {1, 1};
        itemNode.rect.pivot = {0.5f, 1};
        // Rows are placed downwards from the content's top: item 2 at a height of 30 sits at -60.
        itemNode.rect.anchoredPosition = {0, -static_cast<float>(i) * itemHeight};
        itemNode.rect.sizeDelta = {0, itemHeight};
        if (static_cast<int>(i) == value_) itemNode.image->color = Ui::DefaultStyle().accent * Color{1, 1, 1, 0.6f};
        itemNode.Get("Text").text->fontSize = fontSize;
        int index = static_cast<int>(i);
        item.onClick += [shared, index] {
            if (!shared->owner) return;
            // Hides before setting the value, so an onValueChanged handler runs with this list
            // already closed.
            shared->owner->Hide();
            shared->owner->SetValue(index);
        };
    }
    // Show the chosen option.
    float top = std::max(0.0f, std::min(value_ * itemHeight, options.size() * itemHeight - visible * itemHeight));
    // The offset puts the chosen row at the top but stops at the end of the content. With 10
    // options of 30 and 5 visible, value 2 gives 60, and value 8 gives 150, not 240.
    content.rect.anchoredPosition.y = top;
}

void Dropdown::Hide() {
    if (open == this) open = nullptr;
    // Blocker() is null when the list is closed or its tree is gone, so a repeated Hide does
    // nothing.
    if (Node* blocker = Blocker()) blocker->Destroy();
    blocker_ = {};
}

void Dropdown::Update(float) {
    // A stored address without a live node means that something other than Hide destroyed the
    // list. The reference and the open pointer are reset so that neither still claims an open
    // list.
    if (blocker_.Address() != nullptr && !Blocker()) {
        blocker_ = {};
        if (open == this) open = nullptr;
    }
    if (captionText && captionText->text && !options.empty() && captionText->text->text != options[value_])
        RefreshShownValue();
    ApplyStateTint(targetGraphic, *this, Color::White(), {0.78f, 0.78f, 0.78f, 1}, {0.78f, 0.78f, 0.78f, 0.5f});
}

}  // namespace Lumavell::Engine
