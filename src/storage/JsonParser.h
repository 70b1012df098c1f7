#pragma once
// Reads one JSON value in a single pass with one character of lookahead.
// The grammar is tolerant in exact ways the stored files rely on: commas in
// lists and objects are optional and may repeat, the character after a key is
// skipped unseen (the colon is not checked), the literals are recognised by
// their first letter, and whatever follows the first complete value is
// ignored. Every read is bounds-checked: where a lax step would leave the
// text, parsing fails instead. Lists and objects nest at most MAX_NESTING
// deep, so hostile input fails cleanly instead of exhausting the stack.
// Parsing takes time and memory in proportion to the text: nothing is sized
// from what the rest of the text seems to promise. Bytes that are not UTF-8
// in strings and keys come out as U+FFFD, so a tree only ever holds UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/JsonArena.h"
#include "storage/JsonDocument.h"
#include "storage/JsonValue.h"

namespace Jsonf {

class JsonParser {
public:
    static constexpr int MAX_NESTING = 512;

    explicit JsonParser(std::string_view text) noexcept : s_(text.data()), n_(text.size()) {}

    // Throws JsonError "Cannot parse JSON when reading character " followed by
    // the offending character (NUL at the end of the text).
    Document Parse();

private:
    char At(std::size_t j) const {
        if (j < n_) return s_[j];
        if (j == n_) return '\0';  // the end reads as NUL
        ThrowPastEnd();
    }
    char SkipWhitespace();
    // Each parse step pushes exactly one value onto values_.
    void ParseValue(char c);
    void ParseString(String& out);
    double ParseNumber();
    void ParseArray();
    static constexpr std::size_t NOT_FLAT = static_cast<std::size_t>(-1);
    std::size_t CountFlatNumbers() const;
    void ParseObject();
    void AppendUnit(String& out);
    void SkipChars(int count);
    std::size_t CharEnd(std::size_t j) const;
    [[noreturn]] void ThrowAt(std::size_t j) const;
    [[noreturn]] void ThrowPastEnd() const;

    const char* s_;
    std::size_t n_;
    std::size_t i_ = 0;
    int nesting_ = 0;
    std::pmr::memory_resource* arena_ = nullptr;
    // Where long lists keep their elements until they close: standard
    // chunks, returned for reuse when the parse ends.
    Arena scratch_;
    // The values and keys of the lists and objects still open, so each
    // container is allocated once at its final size and each value is built
    // where it stands until it moves into its container. Both grow only with
    // values actually read.
    std::vector<Value> values_;
    std::vector<String> keys_;
};

}  // namespace Jsonf
