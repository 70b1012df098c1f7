#pragma once
// An infinite scroll over the engine's scroll view: rows cloned from one
// template under the view's content, which owns them, and a scroll that runs
// only in the frame after the view moved. The song list and the detail
// page's ranking and comment lists are this with their own rows.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "engine/Node.h"
#include "engine/ScrollView.h"
#include "toolkit/InfiniteScroll.h"

namespace Lumavell::Levels::SongSelect {

template <class Item>
class ScrollViewList : public Uif::Components::InfiniteScroll::InfiniteScroll<Item> {
public:
    ~ScrollViewList() override { view_.onValueChanged.Unsubscribe(subscription_); }
    ScrollViewList(const ScrollViewList&) = delete;
    ScrollViewList& operator=(const ScrollViewList&) = delete;

    bool dirty = false;

    // Runs UpdateScroll when the view moved (or the position was set by code).
    void Update() {
        if (!dirty) return;
        dirty = false;
        this->UpdateScroll();
    }

protected:
    ScrollViewList(Engine::ScrollView& view, float rowHeight, float rowSpacing) : view_(view) {
        this->itemHeight = rowHeight;
        this->itemSpacing = rowSpacing;
        this->Validate();
        subscription_ = view_.onValueChanged.Subscribe([this](Engine::Vec2) { dirty = true; });
    }

    std::unique_ptr<Item> CreateItem() override {
        Engine::Node& row = view_.content->Instantiate(*prototype_);
        row.rect.anchorMin = {0, 1};
        row.rect.anchorMax = {1, 1};
        row.rect.pivot = {0.5f, 1};
        row.rect.sizeDelta = {0, this->itemHeight};
        return std::make_unique<Item>(row);
    }
    float ViewHeight() const override {
        Engine::Node* viewport = view_.viewport ? view_.viewport : view_.node;
        viewport->UpdateLayout();
        return viewport->Size().y;
    }
    float ContentTop() const override { return std::max(0.0f, view_.Position()); }
    void SetContentHeight(float height) override { view_.content->rect.sizeDelta.y = height; }
    void ScrollContentToTop() override { view_.SetPosition(0); }

    Engine::ScrollView& view_;
    std::unique_ptr<Engine::Node> prototype_;  // the row every view is cloned from

private:
    int subscription_ = 0;
};

}  // namespace Lumavell::Levels::SongSelect
