#pragma once
// Reads single values out of a parsed tree by a path of keys and indexes:
//
//   const Jsonf::Value& name = Jsonf::JsonHelper::Get(tree, {"user", "name"});
//   double score = Jsonf::JsonHelper::Get<double>(tree, {"ranks", 0, "score"});

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "storage/JsonDeserializer.h"
#include "storage/JsonText.h"
#include "storage/JsonValue.h"

namespace Jsonf {

// One step of a path: a key (string), an index (int), or nothing (nullptr,
// skipped).
class PathKey {
public:
    PathKey(std::nullptr_t) noexcept {}
    PathKey(const char* key) noexcept : key_(key), kind_(Kind::Key) {}
    PathKey(std::string_view key) noexcept : key_(key), kind_(Kind::Key) {}
    PathKey(const std::string& key) noexcept : key_(key), kind_(Kind::Key) {}
    PathKey(int index) noexcept : index_(index), kind_(Kind::Index) {}

    bool IsKey() const noexcept { return kind_ == Kind::Key; }
    bool IsIndex() const noexcept { return kind_ == Kind::Index; }
    std::string_view Key() const noexcept { return key_; }
    int Index() const noexcept { return index_; }

private:
    enum class Kind { Skip, Key, Index };
    std::string_view key_;
    int index_ = 0;
    Kind kind_ = Kind::Skip;
};

struct JsonHelper {
    // The value at the path, or a null value when a step finds no list with
    // that index or no object with that key.
    static const Value& Get(const Value& tree, std::initializer_list<PathKey> path);

    // The value at the path converted to T; a null or missing value gives T's
    // zero value. A value that cannot be converted throws JsonError.
    template <class T>
    static T Get(const Value& tree, std::initializer_list<PathKey> path) {
        const Value& found = Get(tree, path);
        if (found.IsNull()) return T{};
        return JsonDeserializer().ToValue<T>(found);
    }

    // Appends text with JSON string escaping, without the surrounding quotes.
    static void Escape(std::string& builder, std::string_view text) { EscapeTo(builder, text); }
};

}  // namespace Jsonf
