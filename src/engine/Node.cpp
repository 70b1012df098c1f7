/*
 * Keeps the node tree consistent: ownership and sibling order, activity handed down from parents,
 * destruction in two stages, lookup by path, deep copies and layout. Activity is cached in
 * activeInHierarchy_, and RefreshActive carries a change down the tree while running handlers that
 * may alter that tree. Destroy and DestroyChildren only mark and hide nodes; SweepDestroyed frees
 * them later, and a shared counter tells whether there is anything to sweep. Layout runs from
 * parent to child, because each transform and rectangle builds on the one above.
 */
#include "engine/Node.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "engine/Particles.h"
#include "engine/TextLayout.h"
#include "engine/Texture.h"
#include "engine/Widget.h"

namespace Lumavell::Engine {

namespace {
// Nodes marked destroyed but not yet freed, over all trees. It goes up where destroyed_ turns true
// and down in the destructor, so the count stays balanced even when a marked node is detached and
// freed by its new owner.
int pendingDestroys = 0;
}

int PendingDestroyCount() { return pendingDestroys; }

Node::Node(std::string name) : name(std::move(name)) {}

// Defined here because the header only forward-declares Widget and ParticleSystem, and unique_ptr
// needs the complete types to delete them.
Node::~Node() {
    if (destroyed_) --pendingDestroys;
}

Group& Node::AddGroup() {
    if (!group) group = std::make_unique<Group>();
    return *group;
}

// On a node that already has an image, only the colour changes; the texture and other settings
// stay.
Image& Node::AddImage(Color color) {
    if (!image) image = std::make_unique<Image>();
    image->color = color;
    return *image;
}

// An existing text gets both the new content and the new size, so calling this with the defaults
// empties it and sets size 24.
Text& Node::AddText(std::string content, float fontSize) {
    if (!text) text = std::make_unique<Text>();
    text->text = std::move(content);
    text->fontSize = fontSize;
    return *text;
}

ParticleSystem& Node::AddParticles() {
    if (!particles) particles = std::make_unique<ParticleSystem>();
    return *particles;
}

Graphic* Node::GetGraphic() const {
    if (image) return image.get();
    if (text) return text.get();
    return nullptr;
}

void Node::SetNativeSize() {
    if (!image || !image->texture) return;
    // A 512x256 texture with a uvRect 0.5 wide and 1 high, at 2 pixels per unit, gives 128x128. A
    // scale of zero or less counts as 1, which avoids dividing by zero.
    float ppu = image->pixelsPerUnit > 0 ? image->pixelsPerUnit : 1;
    Vec2 size = image->texture->Size();
    rect.sizeDelta = {size.x * image->uvRect.width / ppu, size.y * image->uvRect.height / ppu};
}

void Node::SetWidget(std::unique_ptr<Widget> w) {
    // The previous widget is freed here; passing null just removes it.
    widget = std::move(w);
    if (widget) widget->node = this;
}

void Node::SetActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    // A root has no parent to hide it, so its own flag alone decides.
    RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

template <class F>
void Node::EachChildWhileHandlersRun(F&& f) {
    // Handlers run inside f may add, move, detach or destroy children, so the
    // walk holds no iterator: when the child at the current place is not the
    // one just visited any more, it starts over. The visits are idempotent
    // (a refresh that changes nothing runs no handler), so starting over only
    // costs time, and only when handlers changed the list.
    for (std::size_t i = 0; i < children_.size();) {
        Node* child = children_[i].get();
        f(*child);
        // f may have removed the child, so its address is only compared, not followed. If a
        // handler inserts a node in front of child 1, place 1 holds another node and the walk
        // returns to 0; a node appended at the end leaves place 1 alone and is reached in turn.
        i = i < children_.size() && children_[i].get() == child ? i + 1 : 0;
    }
}

void Node::RefreshActive(bool parentActive) {
    // A destroyed node stays inactive whatever SetActive or a new parent asks for.
    bool now = parentActive && active_ && !destroyed_;
    // Children depend on this node only through activeInHierarchy_, so an unchanged value means
    // nothing below needs a visit.
    if (now == activeInHierarchy_) return;
    // Stored before the walk because the children's refresh reads it. Their handlers run before
    // this node's own.
    activeInHierarchy_ = now;
    // A handler may change this node's own activity meanwhile: the children
    // follow what the node is by then, and a change that was overtaken is
    // not announced after the one that overtook it.
    EachChildWhileHandlersRun([this](Node& child) { child.RefreshActive(activeInHierarchy_); });
    if (activeInHierarchy_ == now) activeChanged.Invoke(now);
}

Node& Node::Child(std::size_t index) const {
    if (index >= children_.size())
        throw std::out_of_range("node '" + name + "' has no child " + std::to_string(index) + " (it has " +
                                std::to_string(children_.size()) + ")");
    return *children_[index];
}

Node& Node::AddChild(std::string childName) { return AddChild(std::make_unique<Node>(std::move(childName))); }

Node& Node::AddChild(std::unique_ptr<Node> child) {
    if (!child) throw std::invalid_argument("node '" + name + "': AddChild of no node");
    // The walk starts at this node itself, so adding a node to itself is refused as well as adding
    // one of its ancestors.
    for (const Node* p = this; p; p = p->parent_)
        if (p == child.get())
            throw std::invalid_argument("node '" + child->name + "' cannot become its own descendant");
    Node& ref = *child;
    ref.parent_ = this;
    children_.push_back(std::move(child));
    // Runs once the child is fully linked, so handlers already see it in its place under the new
    // parent.
    ref.RefreshActive(activeInHierarchy_);
    return ref;
}

std::unique_ptr<Node> Node::Detach() {
    if (!parent_) throw std::logic_error("node '" + name + "' has no parent to be detached from");
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& c) { return c.get() == this; });
    // Ownership moves out before the erase, which would otherwise free this very node.
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    parent_ = nullptr;
    // On its own the node is a root: one that was hidden only by its former parent becomes active
    // here, and its handlers run.
    RefreshActive(true);
    return self;
}

void Node::SetParent(Node& newParent) {
    if (parent_ == &newParent) {
        SetAsLastSibling();
        return;
    }
    // Checked before Detach, so a refused move leaves the node where it was.
    for (const Node* p = &newParent; p; p = p->parent_)
        if (p == this) throw std::invalid_argument("node '" + name + "' cannot become its own descendant");
    // Activity is settled twice, first as a root and then under newParent. Detach throws for a
    // node without a parent, so a root joins a tree through AddChild instead.
    newParent.AddChild(Detach());
}

int Node::SiblingIndex() const {
    if (!parent_) return 0;
    auto& siblings = parent_->children_;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int>(i);
    return 0;
}

void Node::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    int from = SiblingIndex();
    // The parent holds at least this node, so the upper bound is never below 0.
    int to = std::clamp(index, 0, static_cast<int>(siblings.size()) - 1);
    if (from == to) return;
    auto self = std::move(siblings[from]);
    siblings.erase(siblings.begin() + from);
    // The target counts places after the removal: moving A from 0 to 2 in A, B, C, D leaves B, C,
    // D, and inserting at 2 gives B, C, A, D.
    siblings.insert(siblings.begin() + to, std::move(self));
}

void Node::SetAsLastSibling() {
    if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()) - 1);
}

void Node::DestroyChildren() {
    // Marked first, without running any handler, so the children to destroy
    // are exactly those of now; children that handlers add meanwhile stay.
    for (auto& child : children_) {
        if (child->destroyed_) continue;
        child->destroyed_ = true;
        ++pendingDestroys;
    }
    EachChildWhileHandlersRun([this](Node& child) {
        if (child.destroyed_) child.RefreshActive(activeInHierarchy_);
    });
}

// Empty segments are skipped, so "/A//B" means "A/B" and an empty path gives this node. Children
// awaiting the sweep are passed over.
Node* Node::Find(std::string_view path) const {
    const Node* current = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const Node* next = nullptr;
        for (auto& child : current->children_)
            if (child->name == part && !child->destroyed_) {
                next = child.get();
                break;
            }
        // "Item[2]": the third child named "Item", for lists of equal names.
        if (!next && part.size() > 3 && part.back() == ']') {
            auto open = part.rfind('[');
            int index = 0;
            auto digits = part.substr(open == std::string_view::npos ? 0 : open + 1);
            digits.remove_suffix(1);
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
            // The brackets must hold a number and nothing else: "Item[]" and "Item[2x]" match no
            // index.
            if (open != std::string_view::npos && ec == std::errc() && end == digits.data() + digits.size()) {
                std::string_view base = part.substr(0, open);
                // The index drops by one at each live child of that name: for "Item[2]" it reads
                // 2, 1, then 0 at the third, which is taken. A negative index never reaches 0.
                for (auto& child : current->children_)
                    if (child->name == base && !child->destroyed_ && index-- == 0) {
                        next = child.get();
                        break;
                    }
            }
        }
        if (!next) return nullptr;
        current = next;
    }
    return const_cast<Node*>(current);
}

Node& Node::Get(std::string_view path) const {
    const Node* current = this;
    std::string_view rest = path;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty()) continue;
        // Resolving one segment at a time lets the error name the exact segment that failed and
        // list the children present there.
        Node* next = current->Find(part);
        if (!next) {
            std::string names;
            for (auto& child : current->children_) names += (names.empty() ? "" : ", ") + child->name;
            throw std::runtime_error("no node '" + std::string(part) + "' under '" + current->Path() + "' (path '" +
                                     std::string(path) + "'; children: " + (names.empty() ? "none" : names) + ")");
        }
        current = next;
    }
    return const_cast<Node&>(*current);
}

std::string Node::Path() const {
    std::string path = name;
    // Stops short of the root, so a List inside a Panel under the root gives "Panel/List", a path
    // the root's own Find accepts. A root gives just its name.
    for (const Node* p = parent_; p && p->parent_; p = p->parent_) path = p->name + "/" + path;
    return path;
}

// Copies the parts and live children and records each prototype with its copy in the map. Handlers
// of activeChanged and the computed layout are not carried over, so the copy needs a layout pass
// before its world and localRect mean anything.
std::unique_ptr<Node> Node::CloneInto(NodeMap& map) const {
    auto copy = std::make_unique<Node>(name);
    map[this] = copy.get();
    copy->rect = rect;
    if (group) copy->group = std::make_unique<Group>(*group);
    if (image) copy->image = std::make_unique<Image>(*image);
    if (text) copy->text = std::make_unique<Text>(*text);
    if (particles) copy->particles = particles->Clone();
    if (widget) copy->SetWidget(widget->Clone());
    copy->mask = mask;
    copy->active_ = active_;
    copy->activeInHierarchy_ = active_;
    for (auto& child : children_) {
        if (child->destroyed_) continue;
        auto c = child->CloneInto(map);
        c->parent_ = copy.get();
        c->activeInHierarchy_ = copy->activeInHierarchy_ && c->active_;
        copy->children_.push_back(std::move(c));
    }
    return copy;
}

void Node::RemapInto(const NodeMap& map) {
    if (widget) widget->Remap(map);
    for (auto& child : children_) child->RemapInto(map);
}

std::unique_ptr<Node> Node::Clone() const {
    NodeMap map;
    auto copy = CloneInto(map);
    // A second pass, because a widget may point at a node that is cloned after it; the map is
    // complete only now.
    copy->RemapInto(map);
    return copy;
}

Node& Node::Instantiate(const Node& prototype) {
    auto copy = prototype.Clone();
    // Set directly rather than through SetActive, so activity is settled once, by AddChild, when
    // the copy has its parent. Under an inactive parent it therefore stays hidden.
    copy->active_ = true;
    return AddChild(std::move(copy));
}

// Marks this node alone: its descendants turn inactive and are freed along with it. The object
// lives on until the sweep, so a handler running inside it can finish.
void Node::Destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    ++pendingDestroys;
    RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void Node::SweepDestroyed() {
    // Erasing first drops destroyed subtrees whole, so the recursion visits survivors only.
    std::erase_if(children_, [](const std::unique_ptr<Node>& c) { return c->destroyed_; });
    for (auto& child : children_) child->SweepDestroyed();
}

Rect Node::WorldBounds() const {
    // All four corners are needed, since under rotation any of them can be the outermost: a 100x50
    // rectangle turned by 90 degrees is bounded by 50x100.
    Vec2 corners[4] = {world.Apply(localRect.Min()), world.Apply({localRect.x + localRect.width, localRect.y}),
                       world.Apply(localRect.Max()), world.Apply({localRect.x, localRect.y + localRect.height})};
    Vec2 lo = corners[0], hi = corners[0];
    for (auto& c : corners) {
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y)};
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

void Node::LayoutSelf(const Affine& parentWorld, const Rect& parentRect) {
    // The anchors pick a reference area in the parent's local space; with both at one point it
    // shrinks to that point.
    Vec2 refMin{parentRect.x + rect.anchorMin.x * parentRect.width,
                parentRect.y + rect.anchorMin.y * parentRect.height};
    Vec2 refMax{parentRect.x + rect.anchorMax.x * parentRect.width,
                parentRect.y + rect.anchorMax.y * parentRect.height};
    // In a parent of 800x600, anchors 0 to 1 and a sizeDelta of -20 on each axis give 780x580.
    // With a centred pivot, localRect then starts at (-390, -290), which puts the pivot at the
    // local origin.
    Vec2 size = refMax - refMin + rect.sizeDelta;
    Vec2 pivotPos{refMin.x + (refMax.x - refMin.x) * rect.pivot.x + rect.anchoredPosition.x,
                  refMin.y + (refMax.y - refMin.y) * rect.pivot.y + rect.anchoredPosition.y};
    localRect = {-rect.pivot.x * size.x, -rect.pivot.y * size.y, size.x, size.y};
    float radians = rect.rotation.z * std::numbers::pi_v<float> / 180.0f;
    float cs = std::cos(radians), sn = std::sin(radians);
    // Scales first, then rotates, then moves the pivot into place, so both scaling and turning
    // happen around the pivot.
    Affine local{cs * rect.scale.x, sn * rect.scale.x, -sn * rect.scale.y, cs * rect.scale.y, pivotPos.x, pivotPos.y};
    world = parentWorld * local;
}

void Node::LayoutUnder(const Affine& parentWorld, const Rect& parentRect) {
    LayoutSelf(parentWorld, parentRect);
    // Inactive children are skipped and keep their world and localRect from the last time they
    // were laid out.
    for (auto& child : children_)
        if (child->activeInHierarchy_) child->LayoutUnder(world, localRect);
}

void Node::LayoutAncestors() {
    // Each ancestor alone, from the root down: their fields may have changed
    // since the last frame too. A root keeps the area the frame walk gave it.
    if (!parent_) return;
    parent_->LayoutAncestors();
    if (parent_->parent_) parent_->LayoutSelf(parent_->parent_->world, parent_->parent_->localRect);
}

void Node::UpdateLayout() {
    LayoutAncestors();
    if (!parent_) {
        // With no parent to measure against, a root is laid out within an area of its own last
        // size.
        LayoutUnder({}, {0, 0, localRect.width, localRect.height});
        return;
    }
    LayoutUnder(parent_->world, parent_->localRect);
}

}  // namespace Lumavell::Engine
