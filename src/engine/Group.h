#pragma once
// A group gives a subtree a common opacity and decides whether it takes input.

#include "toolkit/Lifetime.h"

namespace Lumavell::Engine {

struct Group {
    float alpha = 1;
    bool interactable = true;    // widgets below respond to input
    bool blocksRaycasts = true;  // the subtree can be hit at all (never while alpha is 0)
    Uif::Lifetime lifetime;      // for tweens that outlive the group
};

}  // namespace Lumavell::Engine
