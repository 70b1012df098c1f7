// Any text either fails to parse with a JsonError or gives a tree of valid
// UTF-8 strings that, written and read again, is the same tree. Typed reading of the tree into a
// record may fail only with a JsonError.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/JsonContext.h"
#include "storage/JsonHelper.h"
#include "toolkit/Utf8.h"

namespace {

enum class Mode { EASY = 0, HARD = 5 };
JSONF_ENUM(Mode, EASY, HARD)

struct Node {
    int count = 0;
    std::int64_t big = 0;
    std::uint8_t small = 0;
    float ratio = 0;
    double value = 0;
    bool on = false;
    std::string name;
    Mode mode = Mode::EASY;
    std::vector<std::uint8_t> bytes;
    std::map<int, std::string> table;
    std::map<std::string, double> named;
    std::optional<std::vector<Node>> children;
    std::unique_ptr<Node> next;
    Jsonf::Value raw;
    JSONF_MEMBERS(Node, count, big, small, ratio, value, on, name, mode, bytes, table, named, children, next, raw)
};

// Numbers travel through a 15-digit text and the parser's own arithmetic, so
// they agree to that precision; beyond the double range they become null.
bool NumbersAgree(double a, double b) {
    if (!std::isfinite(b)) return std::fabs(a) > 1.7976931348623e308;
    if (std::fabs(a) < 1e-300) return std::fabs(b) < 1e-300;
    return std::fabs(a - b) <= 1e-13 * std::fabs(a);
}

bool Same(const Jsonf::Value& a, const Jsonf::Value& b) {
    using Jsonf::Kind;
    if (a.IsNumber() && !std::isfinite(a.AsNumber())) return b.IsNull();
    if (a.GetKind() != b.GetKind()) return a.IsNumber() && b.IsNull() && std::fabs(a.AsNumber()) > 1.7976931348623e308;
    switch (a.GetKind()) {
        case Kind::Null: return true;
        case Kind::Bool: return a.AsBool() == b.AsBool();
        case Kind::Number: return NumbersAgree(a.AsNumber(), b.AsNumber());
        case Kind::String: return a.AsString() == b.AsString();
        case Kind::List: {
            const Jsonf::List& x = a.AsList();
            const Jsonf::List& y = b.AsList();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (!Same(x[i], y[i])) return false;
            return true;
        }
        case Kind::Object: {
            const Jsonf::Object& x = a.AsObject();
            const Jsonf::Object& y = b.AsObject();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (x.At(i).first != y.At(i).first || !Same(x.At(i).second, y.At(i).second)) return false;
            return true;
        }
    }
    return false;
}

bool ValidUtf8(std::string_view s) {
    std::string again;
    for (char32_t c : Systemf::DecodeUtf8(s)) Systemf::AppendUtf8(again, c);
    return again == s;
}

bool AllStringsValid(const Jsonf::Value& v) {
    if (v.IsString()) return ValidUtf8(v.AsString());
    if (const Jsonf::List* list = v.TryList()) {
        for (const Jsonf::Value& e : *list)
            if (!AllStringsValid(e)) return false;
    }
    if (const Jsonf::Object* object = v.TryObject()) {
        for (const auto& [k, e] : *object)
            if (!ValidUtf8(k) || !AllStringsValid(e)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Jsonf::JsonContext json;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Jsonf::Document tree;
    try {
        tree = json.Parse(text);
    } catch (const Jsonf::JsonError&) {
        return 0;
    }
    if (!AllStringsValid(tree)) std::abort();
    std::string written = json.Stringify(tree);
    Jsonf::Document again = json.Parse(written);  // must not throw
    if (!Same(tree, again)) std::abort();

    try {
        Node node = json.Parse<Node>(tree);
        Jsonf::Document back = json.Parse(json.Stringify(node));
        (void)back;
    } catch (const Jsonf::JsonError&) {
    }
    // A path that ends on a value of another kind fails to convert, as it should.
    try {
        (void)Jsonf::JsonHelper::Get<std::string>(tree, {"name", 0, "next"});
    } catch (const Jsonf::JsonError&) {
    }
    return 0;
}
