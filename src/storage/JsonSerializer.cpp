/*
 * Writes a parsed Value tree into the same buffer, sb_, that the header's templates fill.
 * WriteTree calls itself for each list element and object value and leaves depth_ alone, as only
 * WriteObject counts levels.
 */
#include "storage/JsonSerializer.h"

namespace Jsonf {

// The throw leaves sb_ half written and depth_ still raised, so this serializer cannot be used for
// another value afterwards.
void JsonSerializer::ThrowDepth() const {
    throw JsonError("Serializer reaches max depth: " + std::to_string(maxDepth_));
}

void JsonSerializer::WriteTree(const Value& value) {
    switch (value.GetKind()) {
        case Kind::Null: sb_ += "null"; return;
        case Kind::Bool: sb_ += value.AsBool() ? "true" : "false"; return;
        // JSON has no NaN or infinity, so WriteDouble turns those into null.
        case Kind::Number: WriteDouble(sb_, value.AsNumber()); return;
        case Kind::String: WriteString(value.AsString()); return;
        case Kind::List: {
            sb_ += '[';
            bool first = true;
            for (const Value& e : value.AsList()) {
                if (!first) sb_ += ',';
                first = false;
                WriteTree(e);
            }
            sb_ += ']';
            return;
        }
        case Kind::Object: {
            sb_ += '{';
            bool first = true;
            for (const auto& [k, v] : value.AsObject()) {
                if (!first) sb_ += ',';
                first = false;
                WriteString(k);
                sb_ += ':';
                WriteTree(v);
            }
            sb_ += '}';
            return;
        }
    }
}

}  // namespace Jsonf
