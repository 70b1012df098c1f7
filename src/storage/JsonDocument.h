#pragma once
// A parsed JSON text: the tree and the arena that holds all of it. Freeing a
// document releases the arena's few blocks without visiting the tree, which
// is what makes dropping a large parsed text nearly free. The tree is
// read-only; copy a part out (it then lives on the heap) to change or keep it.

#include <memory>
#include <memory_resource>
#include <new>

#include "storage/JsonArena.h"
#include "storage/JsonValue.h"

namespace Jsonf {

class Document {
public:
    // A document holding null.
    Document() noexcept = default;

    const Value& Root() const noexcept { return storage_ ? storage_->root : NullValue(); }
    operator const Value&() const noexcept { return Root(); }
    const Value& operator*() const noexcept { return Root(); }
    const Value* operator->() const noexcept { return &Root(); }

private:
    friend class JsonParser;

    struct Storage {
        Storage() noexcept { new (&root) Value(); }
        // The root is never destroyed: every byte it and its children hold
        // belongs to the arena (the tree cannot be changed from outside),
        // and the arena returns them all at once.
        ~Storage() {}
        Storage(const Storage&) = delete;
        Storage& operator=(const Storage&) = delete;

        Arena arena;
        union {
            Value root;
        };
    };

    struct Fresh {};
    explicit Document(Fresh) : storage_(std::make_unique<Storage>()) {}
    std::pmr::memory_resource* Arena() const noexcept { return &storage_->arena; }
    Value& MutableRoot() noexcept { return storage_->root; }

    static const Value& NullValue() noexcept {
        static const Value null;
        return null;
    }

    std::unique_ptr<Storage> storage_;
};

}  // namespace Jsonf
