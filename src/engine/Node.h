#pragma once
// The retained scene: a tree of nodes, each a rectangle with optional parts
// (group, image or text, one widget, particles, a clipping mask). A parent
// owns its children; children draw in order, later ones on top.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Graphic.h"
#include "engine/Group.h"
#include "engine/Math.h"
#include "engine/RectTransform.h"
#include "toolkit/Event.h"
#include "toolkit/Lifetime.h"

namespace Lumavell::Engine {

class Node;
class Widget;
class ParticleSystem;

// Prototype node to its copy, for cloned widgets that point at nodes.
using NodeMap = std::unordered_map<const Node*, Node*>;

class Node {
public:
    explicit Node(std::string name = {});
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    std::string name;
    RectTransform rect;
    std::unique_ptr<Group> group;
    std::unique_ptr<Image> image;
    std::unique_ptr<Text> text;
    std::unique_ptr<Widget> widget;
    std::unique_ptr<ParticleSystem> particles;
    bool mask = false;  // children are clipped to this rectangle (its bounding box on screen)
    // What points at a node for longer than a frame holds a Uif::WeakRef to it.
    Uif::Lifetime lifetime;

    // Parts, made on first use; each returns the part.
    Group& AddGroup();
    Image& AddImage(Color color = Color::White());
    Text& AddText(std::string content = {}, float fontSize = 24);
    ParticleSystem& AddParticles();
    template <class W, class... Args>
    W& AddWidget(Args&&... args) {
        auto w = std::make_unique<W>(std::forward<Args>(args)...);
        W& ref = *w;
        SetWidget(std::move(w));
        return ref;
    }
    template <class W>
    W* Get() const {
        return dynamic_cast<W*>(widget.get());
    }
    Graphic* GetGraphic() const;  // the image, else the text, else null
    // Sizes the node to its image's texture window at the image's pixels per unit.
    void SetNativeSize();
    void SetWidget(std::unique_ptr<Widget> w);

    // Activity. A node is shown and updated only while it and all its
    // ancestors are active; `activeChanged` fires when that changes. Its
    // handlers may add, move, detach or destroy nodes; a node that must go
    // from inside a handler is destroyed (Destroy), not freed.
    bool Active() const { return active_; }
    void SetActive(bool active);
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    Uif::Event<bool> activeChanged;

    // Tree.
    Node* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<Node>>& Children() const { return children_; }
    std::size_t ChildCount() const { return children_.size(); }
    Node& Child(std::size_t index) const;  // throws std::out_of_range
    Node& AddChild(std::string childName);
    Node& AddChild(std::unique_ptr<Node> child);
    // Takes this node out of its parent and hands it to the caller.
    std::unique_ptr<Node> Detach();
    // Moves this node under `newParent` as its last child.
    void SetParent(Node& newParent);
    int SiblingIndex() const;
    void SetSiblingIndex(int index);  // clamped to the sibling range
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    void DestroyChildren();  // the children of now; handlers may add new ones meanwhile

    // "Panel/List/Item3", relative to this node; "Item[2]" is the third child
    // named "Item" (when no child has that exact name). Null when a segment is missing.
    Node* Find(std::string_view path) const;
    // The same, but throws std::runtime_error naming the missing segment.
    Node& Get(std::string_view path) const;
    std::string Path() const;  // names from the root, joined by '/'

    // Templates: a deep copy of this subtree (inactive parts stay inactive);
    // widgets that point into the subtree point into the copy.
    std::unique_ptr<Node> Clone() const;
    // Clones `prototype` as the last child of this node and activates it.
    Node& Instantiate(const Node& prototype);

    // Removed from the tree at the end of the frame; hidden at once.
    void Destroy();
    bool IsDestroyed() const { return destroyed_; }

    // Layout, computed by the frame walk (Scene::Layout) or on demand by
    // UpdateLayout. `world` maps this node's local space (origin at the pivot)
    // to canvas units; `localRect` is its own rectangle in that space.
    Affine world;
    Rect localRect;
    Vec2 Size() const { return {localRect.width, localRect.height}; }
    // The canvas-space bounding box of the transformed rectangle.
    Rect WorldBounds() const;
    Vec2 WorldCenter() const { return world.Apply(localRect.Center()); }
    // Recomputes this node's layout from its ancestors' current fields, then its subtree's.
    void UpdateLayout();
    // Lays out this subtree under the given parent transform and rectangle.
    void LayoutUnder(const Affine& parentWorld, const Rect& parentRect);

private:
    void LayoutSelf(const Affine& parentWorld, const Rect& parentRect);
    void LayoutAncestors();
    void RefreshActive(bool parentActive);
    template <class F>
    void EachChildWhileHandlersRun(F&& f);
    std::unique_ptr<Node> CloneInto(NodeMap& map) const;
    void RemapInto(const NodeMap& map);
    friend class Scene;
    void SweepDestroyed();

    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    bool active_ = true;
    bool activeInHierarchy_ = true;
    bool destroyed_ = false;
};

// How many nodes wait for the end-of-frame sweep, so frames without any skip it.
int PendingDestroyCount();

}  // namespace Lumavell::Engine
