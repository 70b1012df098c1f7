/*
 * Holds the parts of Value that need no inlining: kind names, the throwing path behind the typed
 * accessors, lookups and deep comparison. Lookups go through the Try accessors, so a wrong kind
 * gives null instead of an exception.
 */
#include "storage/JsonValue.h"

#include "storage/JsonError.h"

namespace Jsonf {

const char* KindName(Kind kind) noexcept {
    switch (kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return "boolean";
        case Kind::Number: return "number";
        case Kind::String: return "string";
        case Kind::List: return "list";
        case Kind::Object: return "object";
    }
    return "value";
}

void Value::ThrowKind(Kind wanted) const {
    throw JsonError(std::string("Expected a JSON ") + KindName(wanted) + ", found " + KindName(GetKind()));
}

const Value* Value::Find(std::string_view key) const noexcept {
    const Object* o = TryObject();
    return o ? o->Find(key) : nullptr;
}

const Value* Value::Find(std::size_t index) const noexcept {
    const List* l = TryList();
    // The pointer leads into the list itself, so it lasts only until the list reallocates or is
    // destroyed.
    return l && index < l->size() ? &(*l)[index] : nullptr;
}

bool operator==(const Value& a, const Value& b) noexcept {
    // Must come first: the cases below read the union member that a.kind_ names from both sides.
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case Kind::Null: return true;
        case Kind::Bool: return a.bool_ == b.bool_;
        case Kind::Number: return a.number_ == b.number_;
        case Kind::String: return a.string_ == b.string_;
        case Kind::List: return a.list_ == b.list_;
        case Kind::Object: return a.object_ == b.object_;
    }
    return false;
}

}  // namespace Jsonf
