/*
 * Checks the key agreement and encryption of the secure channel from the key pair up to the
 * envelope. Fixed vectors made with openssl pin the exact bytes of the shared value, the derived
 * key and the ciphertext; fresh random keys then check that both sides agree. The envelope tests
 * seal a text, open it again and damage one field at a time. Bad keys, lengths and envelopes must
 * all end in NetError.
 */
#include "net/SecureChannel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "net/EcdhKeyPair.h"
#include "net/KeyCoords.h"
#include "net/NetError.h"
#include "storage/JsonContext.h"
#include "storage/JsonText.h"

using namespace Lumavell::Net;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Binary mode keeps the bytes as stored. A missing file records a failure but still returns an
// empty string, so the caller carries on and fails later as well.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(LUMAVELL_SOURCE_DIR) + "/tests/net/fixtures/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes two digits per byte, so "0a1" gives the single byte 0x0a and a leftover digit is dropped.
// Writing the bound as i + 1 < size avoids an unsigned underflow on an empty string.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Written by fixtures/make-secure-vectors.sh with the openssl command line.
std::map<std::string, Bytes> Vectors() {
    std::map<std::string, Bytes> vectors;
    std::istringstream lines(ReadFixture("secure-vectors.txt"));
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign and skips lines without one, such as blank lines. If a
        // name occurs twice, the later line wins.
        auto eq = line.find('=');
        if (eq != std::string::npos) vectors[line.substr(0, eq)] = FromHex(line.substr(eq + 1));
    }
    return vectors;
}

// A wrong length is recorded as a failure, yet the copy is limited to the shorter of the two
// sizes, so nothing is read or written out of bounds and missing bytes stay zero.
template <class A>
A ToArray(const Bytes& bytes) {
    A out{};
    EXPECT_EQ(bytes.size(), out.size());
    std::copy_n(bytes.begin(), std::min(bytes.size(), out.size()), out.begin());
    return out;
}

// Turns 0x04, x, y into the 67 byte compressed form: x alone, with a lead byte of 0x02 for an even
// y or 0x03 for an odd one. Coordinates are big endian, so the last byte holds y's parity. The
// input needs at least 67 bytes.
Bytes Compressed(const Bytes& uncompressed) {
    Bytes out{static_cast<std::uint8_t>(0x02 | (uncompressed.back() & 1))};
    out.insert(out.end(), uncompressed.begin() + 1, uncompressed.begin() + 67);
    return out;
}

}  // namespace

TEST(SecureChannel, MatchesTheOpensslCommandLine) {
    auto v = Vectors();
    EcdhKeyPair a = EcdhKeyPair::FromPrivatePem(ReadFixture("ecdh-a.pem"));

    // The fixture's shared value starts with a zero byte: it must stay 66
    // bytes long and be hashed with that byte.
    ASSERT_EQ(v["shared"].size(), 66u);
    // Runs only after the size assertion has passed, because indexing an empty vector would be
    // undefined; a name absent from the file yields an empty vector here.
    ASSERT_EQ(v["shared"][0], 0);
    EXPECT_EQ(a.SharedSecret(v["bPublic"]), v["shared"]);
    // The compressed form has to lead to the same point, hence to the same shared value.
    EXPECT_EQ(a.SharedSecret(Compressed(v["bPublic"])), v["shared"]);
    SecureChannel::Key key = SecureChannel::DeriveKey(v["shared"]);
    EXPECT_EQ(Bytes(key.begin(), key.end()), v["key"]);

    // The counter block is all ones, so the second block wraps to zero.
    auto iv = ToArray<SecureChannel::Iv>(v["iv"]);
    EXPECT_EQ(SecureChannel::Crypt(key, iv, v["plain"]), v["cipher"]);
    // One function serves both directions: the cipher XORs the data with a key stream, and
    // applying the same stream twice restores the input.
    EXPECT_EQ(SecureChannel::Crypt(key, iv, v["cipher"]), v["plain"]);
}

// 521 bits need 66 bytes, and a public key is the lead byte plus two coordinates, 1 + 2 * 66 =
// 133. The top byte of a value holds a single bit, so it is zero about half the time; four rounds
// make it likely that dropped padding shows up.
TEST(SecureChannel, TwoFreshPairsAgreeOnA66ByteValue) {
    for (int i = 0; i < 4; ++i) {
        EcdhKeyPair a = EcdhKeyPair::Generate();
        EcdhKeyPair b = EcdhKeyPair::Generate();
        Bytes aPublic = a.PublicKey();
        ASSERT_EQ(aPublic.size(), 133u);
        EXPECT_EQ(aPublic[0], 0x04);
        Bytes shared = a.SharedSecret(b.PublicKey());
        EXPECT_EQ(shared.size(), 66u);
        EXPECT_EQ(shared, b.SharedSecret(aPublic));
        EXPECT_NE(aPublic, b.PublicKey());
    }
}

TEST(SecureChannel, RejectsPeerKeysThatAreNoP521Point) {
    auto good = Vectors()["bPublic"];
    Bytes offCurve = good;
    // Changing the lowest bit of y leaves length and lead byte valid, so the curve equation itself
    // has to be checked.
    offCurve.back() ^= 1;
    Bytes badLead = good;
    badLead[0] = 0x05;
    Bytes truncated(good.begin(), good.end() - 1);
    // 65 bytes starting with 0x04 is the shape of an uncompressed P-256 key, which must not be
    // taken for a key on this curve.
    Bytes p256Sized(good.begin(), good.begin() + 65);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"infinity", {0x00}},
        {"off the curve", offCurve},
        {"bad lead byte", badLead},
        {"truncated", truncated},
        {"P-256 size", p256Sized},
        {"zero x and y", Bytes(133, 0)},
    };
    EcdhKeyPair a = EcdhKeyPair::Generate();
    for (const auto& [name, bytes] : cases) EXPECT_THROW(a.SharedSecret(bytes), NetError) << name;
    EXPECT_THROW(EcdhKeyPair::FromPrivatePem("not a key"), NetError);
    // 65 bytes is what remains when a leading zero is stripped from the shared value. Hashing that
    // would give a different key than the peer's, so the length is enforced.
    EXPECT_THROW(SecureChannel::DeriveKey(Bytes(65, 1)), NetError);
}

TEST(KeyCoords, RoundTripsTheFixedWidthEncoding) {
    // A coordinate with leading zeros (the fixture's x starts with 0x00)
    // comes back left-padded to its width.
    Bytes point = Vectors()["bPublic"];
    KeyCoords coords = KeyCoords::FromBytes(point);
    EXPECT_EQ(coords.byteCount, 66);
    // Coordinates are held without their leading zeros, so ToBytes needs byteCount to restore the
    // width.
    EXPECT_LT(coords.x.size(), 66u);
    EXPECT_EQ(coords.ToBytes(), point);

    // Leading zeros don't count towards the width: the value 7 fits in 4 bytes and is padded on
    // the left. Empty input is the number zero, and a value too large for the width throws instead
    // of being cut.
    EXPECT_EQ(BigIntegerExtensions::ToBytes(Bytes{0, 0, 7}, 4), (Bytes{0, 0, 0, 7}));
    EXPECT_EQ(BigIntegerExtensions::ToBytes(Bytes{}, 2), (Bytes{0, 0}));
    EXPECT_THROW(BigIntegerExtensions::ToBytes(Bytes{1, 2, 3}, 2), NetError);
    for (const Bytes& shortEncoding : {Bytes{}, Bytes{4, 1}, Bytes(132, 1)}) {
        EXPECT_THROW(KeyCoords::FromBytes(shortEncoding), NetError) << shortEncoding.size();
    }
}

TEST(SecureEnvelope, SealsWithAFreshIvAndOpensBack) {
    auto key = ToArray<SecureChannel::Key>(Vectors()["key"]);
    std::string text = R"({"id":"abcdefgh.123","command":"ClAppPing","args":{"text":"é"}})";
    SecureEnvelope first = SecureChannel::Seal(key, "abcdefgh.123", text);
    SecureEnvelope second = SecureChannel::Seal(key, "abcdefgh.123", text);
    EXPECT_NE(first.iv, second.iv);
    // Same key and same text, so the difference can only come from the fresh iv. Reusing an iv
    // would repeat the key stream.
    EXPECT_NE(first.message, second.message);
    // The cipher adds no padding: the message decodes to as many bytes as the text has, counted in
    // bytes and not in characters.
    EXPECT_EQ(Jsonf::DecodeBase64(first.message).size(), text.size());
    EXPECT_EQ(Jsonf::DecodeBase64(first.iv).size(), 16u);
    EXPECT_EQ(SecureChannel::Open(key, first), text);
    EXPECT_EQ(SecureChannel::Open(key, second), text);

    std::string wire = Jsonf::JsonContext().Stringify(first);
    // The envelope's "key" member carries the id passed to Seal, not the encryption key.
    EXPECT_EQ(wire,
              R"({"key":"abcdefgh.123","iv":")" + first.iv + R"(","message":")" + first.message + R"(","mac":""})");
}

TEST(SecureEnvelope, DamagedEnvelopesFailClearly) {
    auto key = ToArray<SecureChannel::Key>(Vectors()["key"]);
    SecureEnvelope good = SecureChannel::Seal(key, "id", "text");
    // Each entry changes one field of an envelope that would otherwise open. The short iv is valid
    // Base64 but decodes to fewer than the 16 bytes required.
    const std::vector<std::pair<const char*, SecureEnvelope>> cases = {
        {"iv not Base64", {"id", "@@@@", good.message, ""}},
        {"short iv", {"id", "AAAAAAAAAAAAAAAAAAAA", good.message, ""}},
        {"empty iv", {"id", "", good.message, ""}},
        {"message not Base64", {"id", good.iv, "abc", ""}},
        {"unknown mac", {"id", good.iv, good.message, "AAAA"}},
    };
    for (const auto& [name, envelope] : cases) EXPECT_THROW(SecureChannel::Open(key, envelope), NetError) << name;
}
