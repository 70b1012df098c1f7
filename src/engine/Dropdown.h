#pragma once
// A drop-down list. Clicking it opens the list of options above everything
// else (a full-screen "Blocker" under the level's root holding the
// "Dropdown List" scroll view with one button "Item <i>" per option); clicking
// an option chooses it, clicking elsewhere closes the list. A drop-down that
// goes while its list is open takes the list with it.

#include <memory>
#include <string>
#include <vector>

#include "engine/Widget.h"
#include "toolkit/Event.h"
#include "toolkit/Lifetime.h"

namespace Lumavell::Engine {

class Dropdown : public Widget {
public:
    Dropdown();
    Dropdown(const Dropdown& other);
    Dropdown& operator=(const Dropdown&) = delete;
    ~Dropdown() override;

    Uif::Event<int> onValueChanged;
    std::vector<std::string> options;  // shown literally
    Node* captionText = nullptr;       // shows the chosen option
    Node* targetGraphic = nullptr;
    float itemHeight = 40;
    int maxVisibleItems = 6;
    float fontSize = 22;

    int Value() const { return value_; }
    void SetValue(int index);  // clamped to the options; raises onValueChanged when it changes
    void SetValueWithoutNotify(int index);
    void RefreshShownValue();

    void Show();
    void Hide();
    bool IsExpanded() const { return Blocker() != nullptr; }
    // Closes the drop-down that is open, if any (Back closes it before anything else).
    static bool HideOpen();
    // The open list's blocker, or null (also once the tree it was in has gone).
    Node* Blocker() const {
        Node* b = blocker_.Get();
        return b && !b->IsDestroyed() ? b : nullptr;
    }

    std::unique_ptr<Widget> Clone() const override { return CloneWidget(*this); }
    void Remap(const NodeMap& map) override;
    void OnClick(const PointerEvent&) override { IsExpanded() ? Hide() : Show(); }
    void Update(float) override;

private:
    struct Shared {
        Dropdown* owner;
    };
    std::shared_ptr<Shared> shared_;
    int value_ = 0;
    // Lives under the root, outside this drop-down's subtree: either may go first.
    Uif::WeakRef<Node> blocker_;
};

}  // namespace Lumavell::Engine
