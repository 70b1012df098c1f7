#pragma once
// The pages of the song-selection level: each is a UI object with a group
// (common opacity, interactive flag) that the level stacks, animates and
// sends the back button to.

#include "engine/Node.h"
#include "toolkit/AnimationManager.h"

namespace Lumavell::Levels {
class GameScheduler;
}

namespace Lumavell::Levels::SongSelect {

class ILevelScheduler {
public:
    virtual ~ILevelScheduler() = default;
    virtual void Pop() = 0;
};

template <class T>
class IPageScheduler {
public:
    virtual ~IPageScheduler() = default;
    virtual void Back() = 0;
    virtual void Enable() = 0;
    virtual void Disable() = 0;
};

template <class T>
class PageScheduler : public IPageScheduler<T> {
public:
    // The page's UI object; it carries the group.
    explicit PageScheduler(Engine::Node& pageNode) : node(&pageNode), group(&pageNode.AddGroup()) {}

    virtual void Init(T& owner) {
        level = &owner;
        game = owner.game;
        anim = owner.anim;
    }
    void Enable() override { node->SetActive(true); }
    void Disable() override { node->SetActive(false); }
    void Back() override { level->Pop(); }

    Uif::AnimationManager* anim = nullptr;
    GameScheduler* game = nullptr;
    T* level = nullptr;
    Engine::Node* node;
    Engine::Group* group;
};

}  // namespace Lumavell::Levels::SongSelect
