/*
 * Checks the hashing, text encoding and random helpers against known results. Digests and
 * encodings are compared with fixed values, and the string and byte overloads with each other.
 * Random output has no fixed value, so only its length, alphabet and change between calls are
 * tested.
 */
#include "storage/MiscHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using Lumavell::Net::MiscHelper;

namespace {

// This is a view, not a copy, so the text must outlive it.
std::span<const std::byte> Bytes(std::string_view text) { return std::as_bytes(std::span(text.data(), text.size())); }

// An empty string passes too, which is why the length is checked separately.
bool IsLowerHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

TEST(MiscHelper, HashesMatchPublishedVectors) {
    EXPECT_EQ(MiscHelper::GetHexEncodedMd5Hash(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MiscHelper::GetHexEncodedMd5Hash("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(MiscHelper::GetBase64EncodedSha256Hash(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    EXPECT_EQ(MiscHelper::GetBase64EncodedSha256Hash(Bytes("abc")), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
    // Bytes with the high bit set and NUL are hashed as bytes, not as text.
    std::string binary("\x00\xff\x80MThd", 7);
    std::vector<std::uint8_t> fileBytes(binary.begin(), binary.end());
    EXPECT_EQ(MiscHelper::GetHexEncodedMd5Hash(fileBytes), MiscHelper::GetHexEncodedMd5Hash(binary));
    EXPECT_EQ(MiscHelper::GetBase64EncodedSha256Hash(fileBytes), MiscHelper::GetBase64EncodedSha256Hash(binary));
    EXPECT_EQ(MiscHelper::GetHexEncodedMd5Hash(binary).size(), 32u);
    EXPECT_TRUE(IsLowerHex(MiscHelper::GetHexEncodedMd5Hash(binary)));
    // Leaving off the last byte has to change the digest.
    EXPECT_NE(MiscHelper::GetHexEncodedMd5Hash(binary), MiscHelper::GetHexEncodedMd5Hash(binary.substr(0, 6)));
}

TEST(MiscHelper, Base64AndHexOfEveryTailLength) {
    // Three bytes become four Base64 characters; one byte left over ends in "==", two in "=". So
    // "foob" is "Zm9v" followed by "Yg==". The last case brings out "+" and "/", the two symbols
    // of the standard alphabet.
    struct Case {
        std::string_view in, base64, hex;
    } cases[] = {
        {"", "", ""},
        {"f", "Zg==", "66"},
        {"fo", "Zm8=", "666f"},
        {"foo", "Zm9v", "666f6f"},
        {"foob", "Zm9vYg==", "666f6f62"},
        {"\xfb\xff", "+/8=", "fbff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MiscHelper::GetStringBase64(Bytes(c.in)), c.base64) << c.in;
        EXPECT_EQ(MiscHelper::GetStringHex(Bytes(c.in)), c.hex) << c.in;
    }
}

TEST(MiscHelper, SecureRandomStrings) {
    // 18 is a multiple of 3, so the text is 18 / 3 * 4 = 24 characters and needs no padding.
    std::string deviceId = MiscHelper::GetSecureRandomStringBase64(18);
    EXPECT_EQ(deviceId.size(), 24u);
    EXPECT_EQ(deviceId.find('='), std::string::npos);
    // Two draws of 144 random bits are practically never equal.
    EXPECT_NE(deviceId, MiscHelper::GetSecureRandomStringBase64(18));
    std::string hex = MiscHelper::GetSecureRandomStringHex(16);
    EXPECT_EQ(hex.size(), 32u);
    EXPECT_TRUE(IsLowerHex(hex));
    EXPECT_EQ(MiscHelper::GetSecureRandomBytes(0).size(), 0u);
    EXPECT_EQ(MiscHelper::GetSecureRandomBytes(1000).size(), 1000u);
}
