#pragma once
// The entry point of the JSON library: text to tree, records to text, text or
// tree to records, and text filled onto existing records.
//
//   Jsonf::JsonContext json;
//   std::string text = json.Stringify(config);               // record -> text
//   auto config = json.Parse<AppConfigProto>(text);          // text -> record
//   json.Fill(text, defaults);                               // onto defaults
//   Jsonf::Document tree = json.Parse(text);                 // text -> tree
//   auto song = json.Parse<SongProto>(*tree->Find("song"));  // tree -> record
//
// Member tables are compile-time (JSONF_MEMBERS), so a context holds no cache
// and no lock: one context may be used from any number of threads at once.

#include <concepts>
#include <string>
#include <string_view>

#include "storage/JsonDeserializer.h"
#include "storage/JsonDocument.h"
#include "storage/JsonError.h"
#include "storage/JsonParser.h"
#include "storage/JsonSerializer.h"
#include "storage/JsonValue.h"

namespace Jsonf {

template <class T>
concept Text = std::convertible_to<const T&, std::string_view>;

class JsonContext {
public:
    // Greatest nesting of records the serializer accepts.
    static constexpr int maxDepth = 16;

    // Compact JSON text of any supported value. Throws JsonError
    // "Serializer reaches max depth: 16" for records nested deeper.
    template <class T>
    std::string Stringify(const T& value) const {
        JsonSerializer serializer(maxDepth);
        serializer.WriteValue(value);
        return std::move(serializer.Text());
    }

    // One JSON value; whatever follows it is ignored.
    Document Parse(std::string_view text) const { return JsonParser(text).Parse(); }

    // Text (or an already parsed tree) converted to T; null gives T's zero value.
    template <class T, Text S>
    T Parse(const S& text) const {
        return JsonDeserializer().ToValue<T>(Parse(std::string_view(text)));
    }
    template <class T>
    T Parse(const Value& tree) const {
        return JsonDeserializer().ToValue<T>(tree);
    }

    // Sets the members of target that the text's root object names; the
    // others keep their current values. A root that is no object fails.
    template <Text S, class T>
    void Fill(const S& text, T& target) const {
        Document tree = Parse(std::string_view(text));
        Fill(tree.Root(), target);
    }
    template <class T>
    void Fill(const Value& tree, T& target) const {
        const Object* object = tree.TryObject();
        if (!object) throw JsonError(std::string("Cannot fill a record from a JSON ") + KindName(tree.GetKind()));
        JsonDeserializer().FillObject(*object, target);
    }
    template <class T>
    void Fill(const Object& object, T& target) const {
        JsonDeserializer().FillObject(object, target);
    }
};

}  // namespace Jsonf
