#pragma once
// Named object templates (what a scene file would hold as prefabs): a
// prototype subtree registered under a name like "Sparks/Default" and cloned
// wherever it is needed. Prototypes are kept inactive, apart from any scene.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Node.h"

namespace Lumavell::Engine {

class Templates {
public:
    // Replaces an earlier template of that name; returns the stored prototype
    // (inactive) for further setup.
    static Node& Register(std::string name, std::unique_ptr<Node> prototype);
    static bool Has(std::string_view name);
    static const Node& Get(std::string_view name);  // throws std::out_of_range naming it
    // A copy under `parent`, active.
    static Node& Instantiate(std::string_view name, Node& parent);
    static std::vector<std::string> Names();
    static void Clear();
};

}  // namespace Lumavell::Engine
