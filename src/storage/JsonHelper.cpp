/*
 * Follows a path of keys and indexes down a parsed tree, one lookup per key or index.
 */
#include "storage/JsonHelper.h"

namespace Jsonf {

const Value& JsonHelper::Get(const Value& tree, std::initializer_list<PathKey> path) {
    // Static, so the reference returned for a miss stays valid.
    static const Value null;
    const Value* current = &tree;
    for (const PathKey& step : path) {
        if (step.IsIndex()) {
            // The cast below would wrap -1 to a huge index.
            if (step.Index() < 0) return null;
            current = current->Find(static_cast<std::size_t>(step.Index()));
        } else if (step.IsKey()) {
            current = current->Find(step.Key());
        } else {
            continue;
        }
        if (!current) return null;
    }
    return *current;
}

}  // namespace Jsonf
