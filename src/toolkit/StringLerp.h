#pragma once
// A text "between" two texts, for a text on screen that changes into another
// gradually: numbers count, similar words morph letter by letter, unrelated
// long texts are typed over. The method is chosen once, from the two texts.
//
// Texts are UTF-8 and are edited by Unicode code point, so translated texts
// never split inside a character. Bytes that are not valid UTF-8 are carried
// through unchanged, each as one unit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Uif {

class StringLerp {
public:
    // The edit method is used only when the product of the lengths is below
    // this, and not 0: the cost matrix stays within 65,536 integers.
    static constexpr int MaxMatrixSize = 65536;
    static constexpr int INS = 0;
    static constexpr int SUB = 1;

    // Applied to s: s[0, index) + str + s[index + operation, end). INS inserts
    // before index; SUB replaces the code point at index (deletes it when str
    // is empty). The operation is also the number of code points removed.
    struct Edit {
        int operation = INS;
        int index = 0;
        std::u32string str;
        friend bool operator==(const Edit&, const Edit&) = default;
    };

    StringLerp(std::string_view source, std::string_view target);

    // t is clamped to [0, 1] (NaN counts as 0). Lerp(0) is the source and
    // Lerp(1) the target, except that the numeric method writes the numbers in
    // its own format ("007" comes back as "7").
    std::string Lerp(float t);

    // The edit script turning a into b: EditPath(CostMatrix(a, b, ...), b).
    static std::vector<Edit> Difference(std::u32string_view a, std::u32string_view b, int ins, int del, int sub);
    // Weights of -1 take defaults: ins 1, del = ins, sub = max(ins, del).
    // Row-major (length(a) + 1) x (length(b) + 1) matrix; borders count code points.
    static std::vector<std::int32_t> CostMatrix(std::u32string_view a, std::u32string_view b, int ins, int del,
                                                int sub);
    // Throws std::invalid_argument when costs cannot be a matrix for b.
    static std::vector<Edit> EditPath(const std::vector<std::int32_t>& costs, std::u32string_view b);
    // The first step edits of `edits` applied to s; throws std::out_of_range
    // when step or an edit's index does not fit.
    std::u32string PatchString(int step, std::u32string s) const;

    std::string NumericLerp(float t);
    std::string DifferenceLerp(float t) const;
    std::string CutLerp(float t) const;

    // Decoding keeps invalid bytes as the code points U+DC80..U+DCFF, which
    // encoding turns back into the same bytes.
    static std::u32string DecodeUtf8(std::string_view text);
    static std::string EncodeUtf8(std::u32string_view codes);

    bool useNumeric = false;
    bool useDifference = false;
    std::vector<std::string> sourceParts;
    std::vector<std::string> targetParts;
    std::vector<std::string> outputParts;
    std::vector<Edit> edits;
    std::string source;
    std::string target;

private:
    std::u32string sourceCodes_;
    std::u32string targetCodes_;
    // Per number of the numeric method: values and decimal counts, read once.
    std::vector<float> sourceValues_, targetValues_;
    std::vector<int> sourceDecimals_, targetDecimals_;
};

}  // namespace Uif
