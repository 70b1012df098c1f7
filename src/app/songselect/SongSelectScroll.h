#pragma once
// The song list's infinite scroll over the engine's scroll view: item views
// are cloned from one row template when the scroll starts and refilled from
// `itemDefs` as the list moves; rows never create nodes.
//
//   SongSelectScroll scroll(scrollView, rowHeight, rowSpacing);
//   scroll.SetItems(std::move(defs));   // fills from the top
//   // once per frame: scroll.Update();

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/songselect/ScrollViewList.h"
#include "engine/Node.h"
#include "engine/ScrollView.h"
#include "net/webcache/RawImageCutter.h"
#include "toolkit/InfiniteScroll.h"
#include "toolkit/Lifetime.h"

namespace Lumavell::Levels::SongSelect {

// One row: texts are markup, with every piece of data already escaped.
struct ItemDef {
    std::string title;
    std::string line1;
    std::string line2;
    std::function<void()> action;
    std::string coverUrl;
};

// A row view: its node lives under the scroll's content, which owns it.
class SongSelectItemController {
public:
    explicit SongSelectItemController(Engine::Node& node);
    ~SongSelectItemController();
    SongSelectItemController(const SongSelectItemController&) = delete;
    SongSelectItemController& operator=(const SongSelectItemController&) = delete;

    std::int32_t Index = -1;
    void SetY(float y);
    void SetActive(bool active);
    // A cover address shows that picture, cut to the cover's frame, once the
    // web cache has it; until then (and without one) the placeholder shows.
    void Init(const std::string& title, const std::string& line1, const std::string& line2,
              const std::function<void()>* action, const std::string& coverUrl = {});
    void OnClicked();

    Engine::Node* node() const { return node_.Get(); }

private:
    Uif::WeakRef<Engine::Node> node_;
    Engine::Node* titleText_ = nullptr;
    Engine::Node* line1Text_ = nullptr;
    Engine::Node* line2Text_ = nullptr;
    const std::function<void()>* action_ = nullptr;  // into the scroll's itemDefs

    void ShowCover(const std::string& url);
    Engine::Node* cover_ = nullptr;
    std::string coverUrl_;
    std::unique_ptr<Net::RawImageCutter> cutter_;
    // Renewed with every cover asked for: a recycled row drops the answer for its previous item.
    std::shared_ptr<char> coverRequest_;
};

class SongSelectScroll final : public ScrollViewList<SongSelectItemController> {
public:
    // Builds the row template and subscribes to the view's moves.
    SongSelectScroll(Engine::ScrollView& view, float rowHeight, float rowSpacing);

    std::vector<ItemDef> itemDefs;

    void SetItems(std::vector<ItemDef> defs);
    float PositionY() const;
    // Sets the scroll position and marks the scroll dirty.
    void SetPositionYSafe(float y);

    void InitItem(SongSelectItemController& item, std::int32_t index) override;

private:
    bool started_ = false;
};

}  // namespace Lumavell::Levels::SongSelect
