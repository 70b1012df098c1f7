#include "storage/JsonParser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "storage/JsonError.h"
#include "toolkit/Utf8.h"

// Numbers must come out bit-identical on every platform, so no step of their
// arithmetic may be fused into a multiply-add.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace Jsonf {

namespace {

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// 10^e for the exponents that occur in practice, computed once with the same
// power function as the general case so either path gives the same bits.
double PowerOfTen(double exponent) {
    constexpr int kLow = -400, kHigh = 400;
    static const std::array<double, kHigh - kLow + 1> table = [] {
        std::array<double, kHigh - kLow + 1> t{};
        for (int e = kLow; e <= kHigh; ++e) t[static_cast<std::size_t>(e - kLow)] = std::pow(10.0, e);
        return t;
    }();
    if (exponent >= kLow && exponent <= kHigh && exponent == std::floor(exponent))
        return table[static_cast<std::size_t>(static_cast<int>(exponent) - kLow)];
    return std::pow(10.0, exponent);
}

// Any byte of the word a quote or a backslash.
bool HasQuoteOrBackslash(std::uint64_t x) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    std::uint64_t q = x ^ (ones * '"');
    std::uint64_t b = x ^ (ones * '\\');
    return (((q - ones) & ~q) | ((b - ones) & ~b)) & highs;
}

}  // namespace

Document JsonParser::Parse() {
    Document document(Document::Fresh{});
    arena_ = document.Arena();
    // The stacks hold arena memory: they are emptied before the document
    // (and with it the arena) can go.
    struct Clear {
        JsonParser& parser;
        ~Clear() {
            parser.values_.clear();
            parser.keys_.clear();
        }
    } clear{*this};
    values_.reserve(64);
    ParseValue(SkipWhitespace());
    document.MutableRoot() = std::move(values_.back());
    return document;
}

void JsonParser::ThrowAt(std::size_t j) const {
    std::string message = "Cannot parse JSON when reading character ";
    if (j >= n_) message += '\0';
    else message.append(s_ + j, CharEnd(j) - j);  // the whole UTF-8 character, not just its first byte
    throw JsonError(message);
}

void JsonParser::ThrowPastEnd() const { throw JsonError("Cannot parse JSON: the text ends inside a value"); }

// Where the character at j ends. The text is UTF-8; a character is skipped
// whole, as the stored format counts characters, not bytes (a byte that
// starts no valid character counts as one).
std::size_t JsonParser::CharEnd(std::size_t j) const {
    if (j >= n_) return j + 1;
    Systemf::DecodeUtf8At(std::string_view(s_, n_), j);
    return j;
}

void JsonParser::SkipChars(int count) {
    if (i_ + static_cast<std::size_t>(count) <= n_) {
        bool ascii = true;
        for (int k = 0; k < count; ++k) ascii = ascii && static_cast<unsigned char>(s_[i_ + k]) < 0x80;
        if (ascii) {
            i_ += static_cast<std::size_t>(count);
            return;
        }
    }
    for (int k = 0; k < count; ++k) i_ = CharEnd(i_);
}

char JsonParser::SkipWhitespace() {
    while (i_ < n_) {
        char c = s_[i_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
        ++i_;
    }
    return At(i_);
}

void JsonParser::ParseValue(char c) {
    switch (c) {
        case '"': {
            String text(arena_);
            ParseString(text);
            values_.emplace_back(std::move(text));
            return;
        }
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': values_.emplace_back(ParseNumber()); return;
        case '[': ParseArray(); return;
        case '{': ParseObject(); return;
        // The literals are taken by their first letter and their length; the
        // next read fails if that length ran past the end.
        case 'n':
            SkipChars(4);
            values_.emplace_back();
            return;
        case 't':
            SkipChars(4);
            values_.emplace_back(true);
            return;
        case 'f':
            SkipChars(5);
            values_.emplace_back(false);
            return;
        default: ThrowAt(i_);
    }
}

void JsonParser::ParseString(String& out) {
    static constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    const std::string_view text(s_, n_);
    SkipChars(1);                  // the opening quote, or whatever stands in its place
    if (i_ >= n_) ThrowPastEnd();  // the text ended where the string should start
    std::size_t run = i_, j = i_;
    for (;;) {
        // Plain ASCII goes by in words and is copied in runs; a non-ASCII
        // character is checked and stays in the run when it is UTF-8.
        while (j + 8 <= n_) {
            std::uint64_t word;
            std::memcpy(&word, s_ + j, 8);
            if (HasQuoteOrBackslash(word) || (word & kHighBits)) break;
            j += 8;
        }
        while (j < n_ && s_[j] != '"' && s_[j] != '\\' && static_cast<unsigned char>(s_[j]) < 0x80) ++j;
        if (j >= n_) ThrowPastEnd();  // never closed
        if (static_cast<unsigned char>(s_[j]) >= 0x80) {
            std::size_t k = j;
            if (Systemf::DecodeUtf8At(text, k) == 0xFFFD && k - j == 1) {
                out.append(s_ + run, j - run);
                out.append(kReplacement, 3);
                run = k;
            }
            j = k;
            continue;
        }
        out.append(s_ + run, j - run);
        if (s_[j] == '"') {
            i_ = j + 1;
            return;
        }
        char e = At(j + 1);
        i_ = j + 2;
        switch (e) {
            case '"':
            case '/':
            case '\\': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': AppendUnit(out); break;
            default: i_ = j + 1; break;  // the backslash vanishes, the character starts the next run
        }
        run = j = i_;
    }
}

// Four characters to one UTF-16 code unit, each digit taken by its range
// without validation (so G counts as 16), then written as UTF-8. A surrogate
// pair written as two escapes becomes one character; a surrogate without its
// partner becomes U+FFFD, as it would when the text is saved as UTF-8.
void JsonParser::AppendUnit(String& out) {
    const std::string_view text(s_, n_);
    // Reads four characters from j (a non-ASCII character counts as one,
    // by its code point); false if the text ends first.
    auto unitAt = [this, text](std::size_t& j, std::uint32_t& unit) {
        std::uint32_t u = 0;
        for (int k = 0; k < 4; ++k) {
            if (j >= n_) return false;
            int c = static_cast<int>(Systemf::DecodeUtf8At(text, j));
            int d = c > 0x60 ? c - 0x57 : c > 0x40 ? c - 0x37 : c - 0x30;
            u |= static_cast<std::uint32_t>(d) << (12 - 4 * k);
        }
        unit = u & 0xFFFF;
        return true;
    };
    std::uint32_t unit;
    if (!unitAt(i_, unit)) ThrowPastEnd();
    char32_t codePoint = unit;
    if (unit >= 0xD800 && unit < 0xDC00) {
        std::uint32_t low;
        std::size_t j = i_ + 2;
        if (i_ + 1 < n_ && s_[i_] == '\\' && s_[i_ + 1] == 'u' && unitAt(j, low) && low >= 0xDC00 && low < 0xE000) {
            i_ = j;
            codePoint = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else {
            codePoint = 0xFFFD;
        }
    } else if (unit >= 0xDC00 && unit < 0xE000) {
        codePoint = 0xFFFD;
    }
    char bytes[4];
    out.append(bytes, Systemf::EncodeUtf8(codePoint, bytes));
}

double JsonParser::ParseNumber() {
    double sign = 1.0;
    if (At(i_) == '-') {
        sign = -1.0;
        ++i_;
    }
    // value = value * 10 + d, exact in integers while below 2^53, so the
    // integer loop gives the same bits as the floating one.
    std::uint64_t whole = 0;
    while (i_ < n_ && IsDigit(s_[i_]) && whole <= 900719925474098ull) {
        whole = whole * 10 + static_cast<unsigned>(s_[i_] - '0');
        ++i_;
    }
    double value = static_cast<double>(whole);
    while (i_ < n_ && IsDigit(s_[i_])) {
        double shifted = value * 10.0;
        value = shifted + static_cast<double>(s_[i_] - '0');
        ++i_;
    }
    if (At(i_) == '.') {
        ++i_;
        double scale = 0.1;
        while (i_ < n_ && IsDigit(s_[i_])) {
            double part = scale * static_cast<double>(s_[i_] - '0');
            value = value + part;
            scale = scale * 0.1;
            ++i_;
        }
    }
    double factor = sign;
    char c = At(i_);
    if (c == 'e' || c == 'E') {
        ++i_;
        double exponentSign = 1.0;
        c = At(i_);
        if (c == '+') {
            ++i_;
        } else if (c == '-') {
            exponentSign = -1.0;
            ++i_;
        }
        double exponent = 0.0;
        while (i_ < n_ && IsDigit(s_[i_])) {
            double shifted = exponent * 10.0;
            exponent = shifted + static_cast<double>(s_[i_] - '0');
            ++i_;
        }
        factor = sign * PowerOfTen(exponentSign * exponent);
    }
    return value * factor;
}

// How many numbers a list of plain numbers still holds, or NOT_FLAT when a
// string, literal, nested container or anything else comes first. Called
// once per long list, it looks only at that list's own characters (it stops
// at the first bracket), so no character is looked at twice in a parse. It
// never counts more elements than the parser will read: a number the parser
// splits in two ("1-2") counts as one.
std::size_t JsonParser::CountFlatNumbers() const {
    std::size_t count = 0;
    bool inNumber = false;
    for (std::size_t j = i_; j < n_; ++j) {
        char c = s_[j];
        if (IsDigit(c) || c == '-') {
            count += inNumber ? 0 : 1;
            inNumber = true;
        } else if (c == '.' || c == 'e' || c == 'E' || c == '+') {
            if (!inNumber) return NOT_FLAT;
        } else if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            inNumber = false;
        } else {
            return c == ']' ? count : NOT_FLAT;
        }
    }
    return NOT_FLAT;
}

void JsonParser::ParseArray() {
    if (++nesting_ > MAX_NESTING) ThrowAt(i_);
    ++i_;
    // The elements gather on the shared stack. A long list of plain numbers
    // is counted once and moves into its own list of that size; any other
    // long list moves its elements aside in fixed segments as it goes. So
    // the stack stays small, and no memory is sized by more than what is
    // read. The list is allocated once, at its final size.
    constexpr std::size_t kSegment = 1024;
    std::size_t base = values_.size();
    List list(arena_);
    bool owning = false;
    std::vector<std::pmr::vector<Value>> segments;
    for (;;) {
        char c = SkipWhitespace();
        while (c == ',') {
            ++i_;
            c = SkipWhitespace();
        }
        if (c == ']') {
            ++i_;
            break;
        }
        ParseValue(c);
        if (owning) {
            list.push_back(std::move(values_.back()));
            values_.pop_back();
        } else if (values_.size() - base == kSegment) {
            const std::size_t rest = segments.empty() ? CountFlatNumbers() : NOT_FLAT;
            auto first = std::make_move_iterator(values_.begin() + static_cast<std::ptrdiff_t>(base));
            auto last = std::make_move_iterator(values_.end());
            if (rest != NOT_FLAT) {
                list.reserve(kSegment + rest);
                list.assign(first, last);
                owning = true;
            } else {
                std::pmr::vector<Value>& segment = segments.emplace_back(&scratch_);
                segment.reserve(kSegment);
                segment.assign(first, last);
            }
            values_.resize(base);
        }
    }
    if (!owning) {
        list.reserve(segments.size() * kSegment + (values_.size() - base));
        for (std::pmr::vector<Value>& segment : segments)
            list.insert(list.end(), std::make_move_iterator(segment.begin()), std::make_move_iterator(segment.end()));
        list.insert(list.end(), std::make_move_iterator(values_.begin() + static_cast<std::ptrdiff_t>(base)),
                    std::make_move_iterator(values_.end()));
        values_.resize(base);
    }
    values_.emplace_back(std::move(list));
    --nesting_;
}

void JsonParser::ParseObject() {
    if (++nesting_ > MAX_NESTING) ThrowAt(i_);
    ++i_;
    std::size_t base = values_.size();
    std::size_t keyBase = keys_.size();
    for (;;) {
        char c = SkipWhitespace();
        while (c == ',') {
            ++i_;
            c = SkipWhitespace();
        }
        if (c == '}') {
            ++i_;
            break;
        }
        keys_.emplace_back(arena_);
        ParseString(keys_.back());
        SkipWhitespace();
        SkipChars(1);  // the colon, unchecked
        ParseValue(SkipWhitespace());
    }
    Object object{Object::allocator_type(arena_)};
    object.reserve(keys_.size() - keyBase);
    // Set keeps a repeated key at its first place with the later value.
    for (std::size_t k = keyBase, v = base; k < keys_.size(); ++k, ++v) object.SetInPlace(keys_[k], values_[v]);
    keys_.resize(keyBase);
    values_.resize(base);
    values_.emplace_back(std::move(object));
    --nesting_;
}

}  // namespace Jsonf
