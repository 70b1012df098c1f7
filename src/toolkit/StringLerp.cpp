/*
 * Blends one text into another by a fraction t. The constructor picks one of three ways once, and
 * Lerp follows that choice: texts that differ just in their numbers count from one to the other,
 * texts of moderate length change edit by edit, and the rest are overwritten from the front. The
 * edits run backwards, from target to source, so t = 0 applies them all and t = 1 none.
 * NumericLerp writes into outputParts, so it changes the object, while the other two ways leave it
 * as it is.
 */
#include "toolkit/StringLerp.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace Uif {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the number "-?[0-9]{1,20}(\.[0-9]{1,20})?" starting at i, or 0.
std::size_t MatchNumber(std::string_view s, std::size_t i) {
    std::size_t p = i;
    // A minus right before a digit belongs to the number, so "5-3" splits into "5" and "-3".
    if (p < s.size() && s[p] == '-') ++p;
    std::size_t digits = p;
    while (p < s.size() && p - digits < 20 && IsDigit(s[p])) ++p;
    if (p == digits) return 0;
    // A point counts only with a digit after it: "3." matches just "3", and "1.2.3" gives "1.2"
    // and then "3".
    if (p + 1 < s.size() && s[p] == '.' && IsDigit(s[p + 1])) {
        std::size_t fraction = p + 1;
        std::size_t r = fraction;
        while (r < s.size() && r - fraction < 20 && IsDigit(s[r])) ++r;
        p = r;
    }
    return p - i;
}

// Texts at even positions, numbers at odd positions; always an odd count.
std::vector<std::string> SplitAtNumbers(std::string_view s) {
    std::vector<std::string> parts;
    std::size_t last = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t length = MatchNumber(s, i);
        if (length == 0) {
            ++i;
            continue;
        }
        // The text before a number is stored even when empty, which keeps the numbers at odd
        // positions: "12" becomes "", "12", "".
        parts.emplace_back(s.substr(last, i - last));
        parts.emplace_back(s.substr(i, length));
        i += length;
        last = i;
    }
    parts.emplace_back(s.substr(last));
    return parts;
}

// Reduces a text to its pattern: "HP 10/20" becomes "HP 0/0". The text parts hold no digits, since
// SplitAtNumbers takes each digit into a number, so equal patterns mean equal texts and equally
// many numbers.
std::string NumbersAsZero(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t p = 0; p < parts.size(); ++p) out += (p % 2 == 1) ? std::string("0") : parts[p];
    return out;
}

// With at most 20 digits before the point the value stays well inside float's range, so the result
// code is not checked.
float ParseNumber(const std::string& s) {
    float value = 0;
    // The pattern guarantees a well-formed number; from_chars does not take
    // a leading '-' for granted either way.
    std::from_chars(s.data(), s.data() + s.size(), value);
    return value;
}

// Counts the digits after the point: "2.50" gives 2, "7" gives 0.
int DecimalsOf(const std::string& s) {
    std::size_t dot = s.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(s.size() - dot - 1);
}

// Nearest integer, halves to even (the default floating-point rounding).
long RoundHalfEven(float x) { return static_cast<long>(std::nearbyint(x)); }

float ClampUnit(float t) {
    if (!(t > 0)) return 0;  // also NaN
    return t > 1 ? 1 : t;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// Turns UTF-8 into code points, for example E2 82 AC into U+20AC. A byte that starts no valid
// sequence is kept as a code of its own, and decoding resumes at the next byte, so EncodeUtf8 can
// restore the input exactly.
std::u32string StringLerp::DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto c0 = static_cast<unsigned char>(text[i]);
        char32_t code = 0;
        std::size_t length = 0;
        if (c0 < 0x80) {
            code = c0;
            length = 1;
        } else if (c0 >= 0xC2 && c0 <= 0xDF) {
            code = c0 & 0x1F;
            length = 2;
        } else if (c0 >= 0xE0 && c0 <= 0xEF) {
            code = c0 & 0x0F;
            length = 3;
        } else if (c0 >= 0xF0 && c0 <= 0xF4) {
            code = c0 & 0x07;
            length = 4;
        }
        // Length is still 0 for a byte that cannot lead a sequence; a sequence cut off by the end
        // of the text is refused as well.
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            auto c = static_cast<unsigned char>(text[i + k]);
            if (!IsContinuation(c)) valid = false;
            code = (code << 6) | (c & 0x3F);
        }
        if (valid) {
            // Two-byte overlong forms are already excluded by the 0xC2 lower bound. Refusing
            // surrogates keeps 0xDC80 to 0xDCFF free for the stray bytes stored below.
            bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
            bool surrogate = code >= 0xD800 && code <= 0xDFFF;
            if (overlong || surrogate || code > 0x10FFFF) valid = false;
        }
        if (!valid) {
            // ASCII bytes decode successfully, so the byte is at least 0x80 and the code lies in
            // 0xDC80 to 0xDCFF.
            out.push_back(static_cast<char32_t>(0xDC00 + c0));
            ++i;
            continue;
        }
        out.push_back(code);
        i += length;
    }
    return out;
}

std::string StringLerp::EncodeUtf8(std::u32string_view codes) {
    std::string out;
    out.reserve(codes.size());
    for (char32_t c : codes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            // Gives a stray byte back unchanged. This test has to precede the three-byte branch,
            // which would otherwise take these codes.
            out.push_back(static_cast<char>(c - 0xDC00));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c <= 0x10FFFF) {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD for what no UTF-8 can carry
        }
    }
    return out;
}

StringLerp::StringLerp(std::string_view sourceText, std::string_view targetText)
    : source(sourceText), target(targetText) {
    sourceCodes_ = DecodeUtf8(source);
    targetCodes_ = DecodeUtf8(target);

    // The number pattern is ASCII and no byte of a multi-byte UTF-8 sequence
    // is ASCII, so splitting the bytes splits the code points alike.
    std::vector<std::string> sp = SplitAtNumbers(source);
    std::vector<std::string> tp = SplitAtNumbers(target);
    // Equal patterns let both part lists be walked with one index. Identical texts without numbers
    // also end here, with nothing to count.
    if (NumbersAsZero(sp) == NumbersAsZero(tp)) {
        useNumeric = true;
        sourceParts = std::move(sp);
        targetParts = std::move(tp);
        outputParts = targetParts;
        for (std::size_t p = 1; p < sourceParts.size(); p += 2) {
            sourceValues_.push_back(ParseNumber(sourceParts[p]));
            targetValues_.push_back(ParseNumber(targetParts[p]));
            sourceDecimals_.push_back(DecimalsOf(sourceParts[p]));
            targetDecimals_.push_back(DecimalsOf(targetParts[p]));
        }
        return;
    }
    // An empty text makes the product 0 and so falls to CutLerp; the widening to 64 bits comes
    // before the multiplication to avoid overflow.
    std::uint64_t product = static_cast<std::uint64_t>(sourceCodes_.size()) * targetCodes_.size();
    useDifference = product >= 1 && product < static_cast<std::uint64_t>(MaxMatrixSize);
    // The target is passed first, so the edits turn it into the source. A substitution at 3 costs
    // less than a deletion plus an insertion at 4.
    if (useDifference) edits = Difference(targetCodes_, sourceCodes_, 2, 2, 3);
}

std::string StringLerp::Lerp(float t) {
    t = ClampUnit(t);
    if (useNumeric) return NumericLerp(t);
    if (useDifference) return DifferenceLerp(t);
    return CutLerp(t);
}

std::vector<StringLerp::Edit> StringLerp::Difference(std::u32string_view a, std::u32string_view b, int ins, int del,
                                                     int sub) {
    return EditPath(CostMatrix(a, b, ins, del, sub), b);
}

// Cell (i, j), stored row by row at i * n + j, holds the cost of turning the first i characters of
// a into the first j of b. The cell above leads to a deletion, the left one to an insertion, the
// diagonal one to a substitution or a kept character.
std::vector<std::int32_t> StringLerp::CostMatrix(std::u32string_view a, std::u32string_view b, int ins, int del,
                                                 int sub) {
    // -1 asks for a default. The order matters, because del falls back on the resolved ins, and
    // sub on both.
    if (ins == -1) ins = 1;
    if (del == -1) del = ins;
    if (sub == -1) sub = std::max(ins, del);
    std::size_t m = a.size() + 1;
    std::size_t n = b.size() + 1;
    constexpr std::size_t limit = std::size_t{1} << 28;
    // Dividing the limit instead of multiplying m by n keeps the check itself from overflowing.
    if (m > limit / n) throw std::length_error("StringLerp cost matrix: texts too long to compare");
    std::vector<std::int32_t> d(m * n);
    for (std::size_t j = 0; j < n; ++j) d[j] = static_cast<std::int32_t>(j);
    for (std::size_t i = 0; i < m; ++i) d[i * n] = static_cast<std::int32_t>(i);
    for (std::size_t j = 1; j < n; ++j) {
        for (std::size_t i = 1; i < m; ++i) {
            if (a[i - 1] == b[j - 1]) {
                d[i * n + j] = d[(i - 1) * n + j - 1];
            } else {
                d[i * n + j] = std::min(
                    {del + d[(i - 1) * n + j], ins + d[i * n + j - 1], sub + d[(i - 1) * n + j - 1]});
            }
        }
    }
    return d;
}

// Walks from the last cell back to the first, so the edits are listed from the end of the text
// towards its front. For a = "cat" and b = "cut" the final t and the initial c cost nothing, and
// the one edit replaces index 1 with "u".
std::vector<StringLerp::Edit> StringLerp::EditPath(const std::vector<std::int32_t>& costs, std::u32string_view b) {
    std::size_t n = b.size() + 1;
    if (costs.empty() || costs.size() % n != 0) {
        throw std::invalid_argument("StringLerp edit path: " + std::to_string(costs.size()) +
                                    " costs are no matrix with " + std::to_string(n) + " columns");
    }
    std::size_t i = costs.size() / n - 1;
    std::size_t j = b.size();
    constexpr float inf = std::numeric_limits<float>::infinity();
    auto at = [&](std::size_t r, std::size_t c) { return costs[r * n + c]; };
    std::vector<Edit> path;
    while (i > 0 || j > 0) {
        // Infinity stands for a neighbour outside the matrix, so on the top row the walk can only
        // go left and in the first column only up.
        float diagonal = (i > 0 && j > 0) ? static_cast<float>(at(i - 1, j - 1)) : inf;
        float up = i > 0 ? static_cast<float>(at(i - 1, j)) : inf;
        float left = j > 0 ? static_cast<float>(at(i, j - 1)) : inf;
        if (diagonal <= up && diagonal <= left) {
            // An equal cost on the diagonal means the character is kept, so no edit is recorded.
            if (static_cast<float>(at(i, j)) != diagonal) {
                path.push_back({SUB, static_cast<int>(i - 1), std::u32string(1, b[j - 1])});
            }
            --i;
            --j;
        } else if (left <= up) {
            path.push_back({INS, static_cast<int>(i), std::u32string(1, b[j - 1])});
            --j;
        } else {
            // A substitution by an empty string is how a deletion is expressed.
            path.push_back({SUB, static_cast<int>(i - 1), std::u32string()});
            --i;
        }
    }
    return path;
}

std::u32string StringLerp::PatchString(int step, std::u32string s) const {
    if (step < 0 || static_cast<std::size_t>(step) > edits.size()) {
        throw std::out_of_range("StringLerp patch: step " + std::to_string(step) + " of " +
                                std::to_string(edits.size()) + " edits");
    }
    for (int k = 0; k < step; ++k) {
        const Edit& e = edits[static_cast<std::size_t>(k)];
        // The operation's numeric value serves as the count of characters to replace, here and in
        // the call below.
        if (e.index < 0 || static_cast<std::size_t>(e.index) + static_cast<std::size_t>(e.operation) > s.size()) {
            throw std::out_of_range("StringLerp patch: edit at " + std::to_string(e.index) + " outside a text of " +
                                    std::to_string(s.size()));
        }
        // As the edits run from back to front, earlier ones have not shifted the characters before
        // this index, so it still fits; applying them in another order would break that.
        s.replace(static_cast<std::size_t>(e.index), static_cast<std::size_t>(e.operation), e.str);
    }
    return s;
}

std::string StringLerp::NumericLerp(float t) {
    t = ClampUnit(t);
    for (std::size_t k = 0; k < sourceValues_.size(); ++k) {
        float s = sourceValues_[k];
        float g = targetValues_[k];
        float value = s + (g - s) * t;
        float ds = static_cast<float>(sourceDecimals_[k]);
        float dg = static_cast<float>(targetDecimals_[k]);
        // The number of decimals is blended too: from "1" to "2.50" at t = 0.5 the value is 1.75
        // with one decimal, printed as "1.8".
        int decimals = static_cast<int>(RoundHalfEven(ds + (dg - ds) * t));
        char buffer[96];
        int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, static_cast<double>(value));
        // Numbers sit at odd positions, so the k-th goes to 2k + 1, between the target's texts.
        // The clamp turns a negative result from snprintf into an empty part.
        outputParts[2 * k + 1].assign(buffer, static_cast<std::size_t>(std::clamp(length, 0, 95)));
    }
    std::string out;
    for (const std::string& part : outputParts) out += part;
    return out;
}

std::string StringLerp::DifferenceLerp(float t) const {
    t = ClampUnit(t);
    // With 5 edits, t = 0.5 gives 2.5, which rounds to 2 edits applied to the target.
    auto k = RoundHalfEven((1 - t) * static_cast<float>(edits.size()));
    return EncodeUtf8(PatchString(static_cast<int>(k), targetCodes_));
}

// Joins the start of the target to the rest of the source, each cut at the same fraction: "abcd"
// to "xy" at t = 0.5 takes "x" and "cd", giving "xcd".
std::string StringLerp::CutLerp(float t) const {
    t = ClampUnit(t);
    auto head = static_cast<std::size_t>(RoundHalfEven(t * static_cast<float>(targetCodes_.size())));
    auto from = static_cast<std::size_t>(RoundHalfEven(t * static_cast<float>(sourceCodes_.size())));
    head = std::min(head, targetCodes_.size());
    // A very large size can round up when converted to float, and append throws if its start lies
    // beyond the end of the source.
    from = std::min(from, sourceCodes_.size());
    std::u32string out = targetCodes_.substr(0, head);
    out.append(sourceCodes_, from);
    return EncodeUtf8(out);
}

}  // namespace Uif
