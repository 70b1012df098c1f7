#include "engine/Input.h"

#include <algorithm>

namespace Lumavell::Engine {

namespace {
bool Contains(const std::vector<KeyCode>& v, KeyCode k) { return std::find(v.begin(), v.end(), k) != v.end(); }
}  // namespace

Input::Input() {
    touches_.reserve(16);
    held_.reserve(32);
    down_.reserve(32);
    up_.reserve(32);
}

const Touch* Input::FindTouch(int fingerId) const {
    for (auto& t : touches_)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

Touch* Input::Find(int fingerId) {
    for (auto& t : touches_)
        if (t.fingerId == fingerId && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) return &t;
    return nullptr;
}

bool Input::GetKey(KeyCode key) const { return Contains(held_, key); }
bool Input::GetKeyDown(KeyCode key) const { return Contains(down_, key); }
bool Input::GetKeyUp(KeyCode key) const { return Contains(up_, key); }

void Input::BeginFrame() {
    std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (auto& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    down_.clear();
    up_.clear();
    wheel_ = {};
}

void Input::TouchDown(int fingerId, Vec2 position) {
    if (Touch* t = Find(fingerId)) {  // a lost release: start over
        t->phase = TouchPhase::Began;
        t->position = position;
        t->deltaPosition = {};
        return;
    }
    touches_.push_back({fingerId, position, {}, TouchPhase::Began});
    if (fingerId == 0) mouse_ = position;
}

void Input::TouchMove(int fingerId, Vec2 position) {
    Touch* t = Find(fingerId);
    if (!t) return;
    t->deltaPosition = t->deltaPosition + (position - t->position);
    t->position = position;
    if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
    if (fingerId == 0) mouse_ = position;
}

void Input::TouchUp(int fingerId, Vec2 position, bool canceled) {
    Touch* t = Find(fingerId);
    if (!t) return;
    t->deltaPosition = t->deltaPosition + (position - t->position);
    t->position = position;
    t->phase = canceled ? TouchPhase::Canceled : TouchPhase::Ended;
}

bool Input::WouldHideTouch(int fingerId) const {
    for (auto& t : touches_)
        if (t.fingerId == fingerId && (t.phase == TouchPhase::Began || t.phase == TouchPhase::Ended)) return true;
    return false;
}

bool Input::WouldHideKey(KeyCode key, bool down) const {
    return down ? Contains(up_, key) : Contains(down_, key);
}

void Input::KeyDown(KeyCode key) {
    if (Contains(held_, key)) return;  // auto-repeat
    held_.push_back(key);
    down_.push_back(key);
}

void Input::KeyUp(KeyCode key) {
    if (!Contains(held_, key)) return;
    std::erase(held_, key);
    up_.push_back(key);
}

void Input::ReleaseAll() {
    for (KeyCode k : held_) up_.push_back(k);
    held_.clear();
    for (auto& t : touches_)
        if (t.phase != TouchPhase::Ended) t.phase = TouchPhase::Canceled;
}

}  // namespace Lumavell::Engine
