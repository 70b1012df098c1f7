/*
 * Builds the rows of a ranking or comment list and fills them from `itemDefs`. The row template
 * names its parts, and each row view finds its own parts by those names. New data replaces the
 * definitions and the item count before the scroll list is rebuilt; a row takes its texts from the
 * definition at its index when it is initialised.
 */
#include "app/songselect/RankScroll.h"

#include <algorithm>

#include "engine/Ui.h"

namespace Lumavell::Levels::SongSelect {

using Engine::Node;

// A row may lack some parts or the group, so these pointers can be null and must be tested before
// use.
RankItemController::RankItemController(Node& node)
    : group(node.group.get()),
      rankText(node.Find("Rank")),
      imageCutter(node.Find("Avatar")),
      nameText(node.Find("Name")),
      scoreText(node.Find("Score")),
      infoText(node.Find("Info")),
      infoRightText(node.Find("InfoRight")),
      gradeText(node.Find("Grade")),
      node_(node) {}

// The weak reference covers a node that has already gone, for instance together with its parent. A
// view that does not own its node leaves it in place.
RankItemController::~RankItemController() {
    if (!ownsNode) return;
    if (Node* n = node_.Get()) n->Destroy();
}

void RankItemController::SetY(float y) {
    if (Node* n = node_.Get()) n->rect.anchoredPosition = {0, y};
}

void RankItemController::SetActive(bool active) {
    if (Node* n = node_.Get()) n->SetActive(active);
}

std::unique_ptr<Node> RankScroll::MakeRow(float height) {
    auto row = std::make_unique<Node>("Item");
    row->AddImage(Engine::Color::Hex(0x262B40));
    row->AddGroup();
    // Positions count from the row's top left corner, with y negative going down. The returned
    // pointer stays valid as long as the row owns the node.
    auto text = [&](const char* name, float size, Engine::TextAlign align, float x, float y, float width) {
        Node& n = Engine::Ui::Label(*row, name, "", size, align);
        n.rect.anchorMin = {0, 1};
        n.rect.anchorMax = {0, 1};
        n.rect.pivot = {0, 1};
        n.rect.anchoredPosition = {x, y};
        n.rect.sizeDelta = {width, size * 1.4f};
        n.text->richText = true;
        n.text->raycastTarget = false;
        return &n;
    };
    // Centres the text vertically: its box is 30 * 1.4 = 42 high, so in a row of 96 it starts at
    // -(96 - 42) / 2 = -27.
    text("Rank", 30, Engine::TextAlign::MiddleCenter, 0, -(height - 42) / 2, 80);
    Node& avatar = Engine::Ui::Panel(*row, "Avatar", Engine::Color::Hex(0x3A4A78));
    avatar.rect.At({0, 0.5f}).Pos({80, 0}).Size({height - 20, height - 20});
    avatar.image->raycastTarget = false;
    // For a row of 96 the texts begin at 176: Name reaches to 476, Score from there to 816, and
    // Grade runs from 836 to 916. The info line below starts at -47.2, just under the name's box,
    // and also ends at 916.
    const float left = 80 + height;
    text("Name", 28, Engine::TextAlign::MiddleLeft, left, -8, 300);
    text("Score", 24, Engine::TextAlign::MiddleRight, left + 300, -8, 340);
    text("Grade", 28, Engine::TextAlign::MiddleCenter, left + 660, -8, 80);
    Node* info = text("Info", 22, Engine::TextAlign::UpperLeft, left, -8 - 28 * 1.4f, 740);
    info->text->color = {1, 1, 1, 0.8f};
    Node* right = text("InfoRight", 20, Engine::TextAlign::MiddleRight, left + 340, -8 - 28 * 1.4f, 400);
    right->text->color = {1, 1, 1, 0.7f};
    return row;
}

RankScroll::RankScroll(Engine::ScrollView& view) : ScrollViewList(view, ROW_HEIGHT, ROW_SPACING) {
    prototype_ = MakeRow(ROW_HEIGHT);
}

void RankScroll::SetItems(std::vector<ItemDef> defs) {
    itemDefs = std::move(defs);
    // Kept equal to the size of `itemDefs`, and set before the rebuilds so that they do not work
    // with the old count.
    itemCount = static_cast<std::int32_t>(itemDefs.size());
    // The item views are built on the first call only; later calls just rebuild the content.
    if (!started_) {
        started_ = true;
        RebuildItems();
    }
    RebuildContent();
}

void RankScroll::InitItem(RankItemController& item, std::int32_t index) {
    InfiniteScroll::InitItem(item, index);
    // An index outside the list leaves the row's texts and opacity as they were, after the base
    // class has done its part.
    if (index < 0 || index >= static_cast<std::int32_t>(itemDefs.size())) return;
    const ItemDef& def = itemDefs[static_cast<std::size_t>(index)];
    auto set = [](Node* n, const std::string& text) {
        if (n != nullptr) n->text->text = text;
    };
    set(item.nameText, def.name);
    set(item.infoText, def.info);
    set(item.infoRightText, def.infoRight);
    set(item.scoreText, def.score);
    set(item.gradeText, def.grade);
    // Places count from 1, as a player reads a ranking.
    set(item.rankText, def.rank.empty() ? std::to_string(index + 1) : def.rank);
    // Set on the group, so the one value fades the row as a whole.
    if (item.group != nullptr) item.group->alpha = def.alpha;
}

}  // namespace Lumavell::Levels::SongSelect
