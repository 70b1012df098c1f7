// Parsing sizes its memory by what it has read, never by what the rest of the
// text seems to promise: this binary links the counting allocator, so it is
// kept apart from the other storage tests.
#include <gtest/gtest.h>

#include <string>

#include "storage/JsonContext.h"
#include "support/CountingAllocator.h"

TEST(JsonParserAllocations, CommasThatPromiseElementsReserveNothing) {
    // Two thousand elements open a long list, then ten million commas, and
    // a character that ends it all in an error or a bracket that closes it.
    std::string text = "[";
    for (int i = 0; i < 2000; ++i) text += "0,";
    text += std::string(10'000'000, ',');
    const std::string failing = text + "x", closed = text + "]";
    {
        const Lumavell::Testing::LargestAllocation largest;
        EXPECT_THROW(Jsonf::JsonContext().Parse(failing), Jsonf::JsonError);
        EXPECT_LT(largest.Bytes(), 1u << 20);
    }
    const Lumavell::Testing::LargestAllocation largest;
    EXPECT_EQ(Jsonf::JsonContext().Parse(closed)->AsList().size(), 2000u);
    EXPECT_LT(largest.Bytes(), 1u << 20);
}
