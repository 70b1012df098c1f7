/*
 * Keeps named prototype nodes in one map for the whole process and instantiates them under a given
 * parent. The map owns the prototypes, so references from Register and Get last until the name is
 * registered again or Clear runs.
 */
#include "engine/Templates.h"

#include <map>
#include <stdexcept>

namespace Lumavell::Engine {

namespace {
// Built on first use, so it is ready even for calls during static initialisation.
std::map<std::string, std::unique_ptr<Node>, std::less<>>& Registry() {
    static std::map<std::string, std::unique_ptr<Node>, std::less<>> registry;
    return registry;
}
}  // namespace

Node& Templates::Register(std::string name, std::unique_ptr<Node> prototype) {
    if (!prototype) throw std::invalid_argument("template '" + name + "' has no prototype");
    prototype->SetActive(false);
    // Taken before the move empties the pointer; the node itself keeps its address.
    Node& ref = *prototype;
    Registry()[std::move(name)] = std::move(prototype);
    return ref;
}

bool Templates::Has(std::string_view name) { return Registry().find(name) != Registry().end(); }

const Node& Templates::Get(std::string_view name) {
    auto it = Registry().find(name);
    if (it == Registry().end()) throw std::out_of_range("no template named '" + std::string(name) + "'");
    return *it->second;
}

Node& Templates::Instantiate(std::string_view name, Node& parent) { return parent.Instantiate(Get(name)); }

std::vector<std::string> Templates::Names() {
    std::vector<std::string> names;
    for (auto& [name, node] : Registry()) names.push_back(name);
    return names;
}

void Templates::Clear() { Registry().clear(); }

}  // namespace Lumavell::Engine
