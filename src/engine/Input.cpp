/*
 * Keeps the touches and keys of one frame in short lists that are searched from the front.
 * BeginFrame clears what lasts for one frame only, the feeding calls then apply new events, and
 * the queries read the result. A release stays visible as a finished touch or an entry in up_
 * until the next BeginFrame.
 */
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
    keyTimes_.reserve(32);
}

const Touch* Input::FindTouch(int fingerId) const {
    for (auto& t : touches_)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

// Skips finished touches, so a finger that lifts and lands again within one frame gets a second
// record. FindTouch would return the older one.
Touch* Input::Find(int fingerId) {
    for (auto& t : touches_)
        if (t.fingerId == fingerId && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) return &t;
    return nullptr;
}

bool Input::GetKey(KeyCode key) const { return Contains(held_, key); }
bool Input::GetKeyDown(KeyCode key) const { return Contains(down_, key); }
bool Input::GetKeyUp(KeyCode key) const { return Contains(up_, key); }

double Input::KeyTime(KeyCode key) const {
    for (const auto& [k, time] : keyTimes_)
        if (k == key) return time;
    return 0;
}

void Input::StampKey(KeyCode key, double time) {
    for (auto& [k, t] : keyTimes_) {
        if (k == key) {
            t = time;
            return;
        }
    }
    keyTimes_.emplace_back(key, time);
}

void Input::BeginFrame() {
    // Finished touches must go before the phases are reset, or they would turn Stationary and stay
    // for good. Held keys are not cleared here, as they carry over between frames.
    std::erase_if(touches_,
                  [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (auto& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    down_.clear();
    up_.clear();
    wheel_ = {};
}

void Input::TouchDown(int fingerId, Vec2 position, double time) {
    if (Touch* t = Find(fingerId)) {  // a lost release: start over
        t->phase = TouchPhase::Began;
        t->position = position;
        t->deltaPosition = {};
        t->time = time;
        return;
    }
    touches_.push_back({fingerId, position, {}, TouchPhase::Began, time});
    if (fingerId == 0) mouse_ = position;
}

void Input::TouchMove(int fingerId, Vec2 position, double time) {
    Touch* t = Find(fingerId);
    if (!t) return;
    // Adds up over the frame: moves from x 10 to 14 to 20 give 4 + 6 = 10.
    t->deltaPosition = t->deltaPosition + (position - t->position);
    t->position = position;
    t->time = time;
    // A touch that began in this frame keeps Began, so a move does not hide the press from
    // readers.
    if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
    if (fingerId == 0) mouse_ = position;
}

void Input::TouchUp(int fingerId, Vec2 position, bool canceled, double time) {
    Touch* t = Find(fingerId);
    if (!t) return;
    t->deltaPosition = t->deltaPosition + (position - t->position);
    t->position = position;
    t->time = time;
    t->phase = canceled ? TouchPhase::Canceled : TouchPhase::Ended;
}

bool Input::WouldHideTouch(int fingerId) const {
    for (auto& t : touches_)
        if (t.fingerId == fingerId && (t.phase == TouchPhase::Began || t.phase == TouchPhase::Ended)) return true;
    return false;
}

bool Input::WouldHideKey(KeyCode key, bool down) const { return down ? Contains(up_, key) : Contains(down_, key); }

void Input::KeyDown(KeyCode key, double time) {
    if (Contains(held_, key)) return;  // auto-repeat
    StampKey(key, time);
    held_.push_back(key);
    down_.push_back(key);
}

void Input::KeyUp(KeyCode key, double time) {
    // This also drops the later release of a key that ReleaseAll has already let go.
    if (!Contains(held_, key)) return;
    StampKey(key, time);
    std::erase(held_, key);
    up_.push_back(key);
}

// Held keys are reported as up and unfinished touches as cancelled, so readers still see them end.
// Key times are left as they were.
void Input::ReleaseAll() {
    for (KeyCode k : held_) up_.push_back(k);
    held_.clear();
    for (auto& t : touches_)
        if (t.phase != TouchPhase::Ended) t.phase = TouchPhase::Canceled;
}

}  // namespace Lumavell::Engine
