#pragma once
// The ranking and the comment lists of the detail page: one infinite scroll
// each over the engine's scroll view. Item views are cloned from one row
// template when the list is first filled and refilled from `itemDefs` as it
// moves.
//
//   RankScroll ranking(scrollView);
//   ranking.SetItems(std::move(defs));   // empty: cleared at once
//   // once per frame: ranking.Update();

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/songselect/ScrollViewList.h"
#include "engine/Node.h"
#include "engine/ScrollView.h"
#include "toolkit/Lifetime.h"

namespace Lumavell::Levels::SongSelect {

// One entry's view: a row under the scroll's content (which owns the node),
// or the comment editor's header. The right-hand info and the grade may be
// absent from a row.
class RankItemController {
public:
    explicit RankItemController(Engine::Node& node);
    ~RankItemController();
    RankItemController(const RankItemController&) = delete;
    RankItemController& operator=(const RankItemController&) = delete;

    std::int32_t Index = -1;
    void SetY(float y);
    void SetActive(bool active);

    Engine::Node* node() const { return node_.Get(); }

    Engine::Group* group = nullptr;
    Engine::Node* rankText = nullptr;
    Engine::Node* imageCutter = nullptr;
    Engine::Node* nameText = nullptr;
    Engine::Node* scoreText = nullptr;
    Engine::Node* infoText = nullptr;
    Engine::Node* infoRightText = nullptr;
    Engine::Node* gradeText = nullptr;
    // Whether the view destroys its node when it goes (a list row does).
    bool ownsNode = true;

private:
    Uif::WeakRef<Engine::Node> node_;
};

class RankScroll final : public ScrollViewList<RankItemController> {
public:
    // Texts are markup with every piece of data already escaped.
    struct ItemDef {
        std::string name;
        std::string info;
        std::string infoRight;
        std::string score;
        std::string grade;
        std::string rank;  // empty: the list position, counted from 1
        float alpha = 1;
        std::string userAvatarUrl;
    };

    static constexpr float ROW_HEIGHT = 96;
    static constexpr float ROW_SPACING = 6;

    explicit RankScroll(Engine::ScrollView& view);

    // The row template, also used for the comment editor's header.
    static std::unique_ptr<Engine::Node> MakeRow(float height);

    std::vector<ItemDef> itemDefs;

    void SetItems(std::vector<ItemDef> defs);

    void InitItem(RankItemController& item, std::int32_t index) override;

private:
    bool started_ = false;
};

}  // namespace Lumavell::Levels::SongSelect
