/*
 * Shows a long list through a set of reused row views. SetItems takes over the definitions, and
 * InitItem fills a row with the texts, cover address and action of its index. A row keeps only a
 * pointer to its action inside itemDefs, so rows must be detached before the definitions are
 * replaced. Covers arrive later from the web cache, and a row drops an answer that belongs to an
 * earlier address.
 */
#include "app/songselect/SongSelectScroll.h"

#include <algorithm>

#include "engine/Ui.h"
#include "net/webcache/WebCache.h"

namespace Lumavell::Levels::SongSelect {

using Engine::Node;

namespace {

const Engine::Color COVER_PLACEHOLDER = Engine::Color::Hex(0x3A4A78);
constexpr float COVER_RADIUS = 10;

}  // namespace

// Title, Line1 and Line2 have to exist in the row template, as they are used without a check.
// Cover and the button are optional.
SongSelectItemController::SongSelectItemController(Node& node)
    : node_(node),
      titleText_(&node.Get("Title")),
      line1Text_(&node.Get("Line1")),
      line2Text_(&node.Get("Line2")),
      cover_(node.Find("Cover")) {
    if (auto* button = node.Get<Engine::Button>()) button->onClick.Subscribe([this] { OnClicked(); });
}

SongSelectItemController::~SongSelectItemController() {
    // The row's node belongs to the content; a scroll that drops a view takes its row away too.
    if (Node* n = node_.Get()) n->Destroy();
}

void SongSelectItemController::SetY(float y) {
    if (Node* n = node_.Get()) n->rect.anchoredPosition = {0, y};
}

void SongSelectItemController::SetActive(bool active) {
    if (Node* n = node_.Get()) n->SetActive(active);
}

void SongSelectItemController::Init(const std::string& title, const std::string& line1, const std::string& line2,
                                    const std::function<void()>* action, const std::string& coverUrl) {
    // The text pointers lead to children of this node, so they must not be used once it is gone.
    if (!node_) return;
    // An unchanged address keeps the picture and any load under way. For a fresh row an empty
    // address is no change either, so the template's placeholder stays.
    if (coverUrl != coverUrl_) ShowCover(coverUrl);
    // Assigning keeps each text's capacity, so refilling a row allocates only
    // when a longer text than any before comes.
    titleText_->text->text = title;
    line1Text_->text->text = line1;
    line2Text_->text->text = line2;
    // Only the address is kept, so the function has to outlive this row's use of it.
    action_ = action;
}

void SongSelectItemController::ShowCover(const std::string& url) {
    coverUrl_ = url;
    cutter_.reset();  // drops a cut still on its way
    // Replacing the token frees the old one, whose only owner was this row, and so expires the
    // weak reference held by an earlier load.
    coverRequest_ = std::make_shared<char>(0);
    if (cover_ == nullptr || !cover_->image) return;
    cover_->image->texture = nullptr;
    cover_->image->color = COVER_PLACEHOLDER;
    Net::WebCache* cache = Net::WebCache::instance;
    if (url.empty() || cache == nullptr) return;
    cutter_ = std::make_unique<Net::RawImageCutter>(*cover_, *cache);
    cutter_->size = cover_->rect.sizeDelta;
    cutter_->borderRadius = COVER_RADIUS;
    std::weak_ptr<char> request = coverRequest_;
    cache->LoadTexture(url, [this, request](Net::TextureLoadJob& job) {
        // The expiry test comes first because the token dies with the row, and only a live token
        // shows that this may still be used.
        if (request.expired() || !cutter_ || !job.GetData()) return;
        cutter_->Cut(job.GetKey(), job.GetData());
    });
}

void SongSelectItemController::OnClicked() {
    // Covers both a detached row and a definition without an action.
    if (action_ == nullptr || !*action_) return;
    // The action may refill the list, which replaces the function it runs from.
    std::function<void()> action = *action_;
    action();
}

SongSelectScroll::SongSelectScroll(Engine::ScrollView& view, float rowHeight, float rowSpacing)
    : ScrollViewList(view, rowHeight, rowSpacing) {
    prototype_ = std::make_unique<Node>("Item");
    Node& row = *prototype_;
    row.AddImage(Engine::Color::Hex(0x1E2233));
    row.AddWidget<Engine::Button>();
    Node& cover = Engine::Ui::Panel(row, "Cover", COVER_PLACEHOLDER);
    // A row height of 150 gives a 126 by 126 cover with 12 left free above, below and to the left.
    cover.rect.At({0, 0.5f}).Pos({12, 0}).Size({rowHeight - 24, rowHeight - 24});
    cover.image->raycastTarget = false;
    auto line = [&](const char* name, float size, float y, float alpha) {
        Node& n = Engine::Ui::Label(row, name, "", size, Engine::TextAlign::MiddleLeft);
        n.rect.anchorMin = {0, 1};
        n.rect.anchorMax = {1, 1};
        n.rect.pivot = {0, 1};
        n.rect.anchoredPosition = {rowHeight, y};
        // The width is relative to the row because the anchors span it. With a height of 150 the
        // text starts at 150 and ends 16 before the right edge.
        n.rect.sizeDelta = {-rowHeight - 16, size * 1.4f};
        n.text->color = {1, 1, 1, alpha};
        n.text->richText = true;
        n.text->raycastTarget = false;  // the row's button takes the touch
    };
    line("Title", 34, -10, 1);
    line("Line1", 24, -10 - 34 * 1.4f, 0.75f);
    // The lines stack from the top: the title at -10, Line1 at -57.6 and Line2 at -91.2, which
    // ends at -124.8, inside a row of 150.
    line("Line2", 24, -10 - 34 * 1.4f - 24 * 1.4f, 0.6f);
}

void SongSelectScroll::SetItems(std::vector<ItemDef> defs) {
    // Rows hold pointers into the old definitions, so they are emptied before the next line
    // replaces these.
    for (auto& item : items) item->Init({}, {}, {}, nullptr);
    itemDefs = std::move(defs);
    itemCount = static_cast<std::int32_t>(itemDefs.size());
    // The row views are built on the first call only; later calls reuse them.
    if (!started_) {
        started_ = true;
        RebuildItems();
    }
    RebuildContent();
}

float SongSelectScroll::PositionY() const { return view_.Position(); }

void SongSelectScroll::SetPositionYSafe(float y) {
    view_.SetPosition(y);
    dirty = true;
}

void SongSelectScroll::InitItem(SongSelectItemController& item, std::int32_t index) {
    InfiniteScroll::InitItem(item, index);
    if (index < 0 || index >= static_cast<std::int32_t>(itemDefs.size())) return;
    const ItemDef& def = itemDefs[static_cast<std::size_t>(index)];
    item.Init(def.title, def.line1, def.line2, &def.action, def.coverUrl);
}

}  // namespace Lumavell::Levels::SongSelect
