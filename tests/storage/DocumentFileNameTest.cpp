/*
 * Checks that document ids turn into usable file names and back without loss. A table fixes the
 * exact escapes, a list of foreign names must give no id, and random bytes test the round trip.
 */
#include "storage/DocumentFileName.h"

#include <gtest/gtest.h>

#include <random>

using namespace Lumavell::Storage;

TEST(DocumentFileName, SafeIdsKeepTheirTextOthersAreEscaped) {
    struct Case {
        std::string id, name;
    } cases[] = {
        {"5e9f1c2ab3d4e5f607182930", "5e9f1c2ab3d4e5f607182930"},
        {"Song name (live) - 2.mid", "Song name (live) - 2.mid"},
        {"\xe6\x9b\xb2", "\xe6\x9b\xb2"},  // UTF-8 stays readable
        {"album/song", "album%2Fsong"},
        {"a\\b", "a%5Cb"},
        {"100%", "100%25"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {".hidden", "%2Ehidden"},
        {"name.", "name%2E"},
        {"name ", "name%20"},
        {std::string("nul\0x", 5), "nul%00x"},
        {"CON", "%43ON"},
        {"nul.txt", "%6Eul.txt"},
        {"com7", "%63om7"},
        {"COMPANY", "COMPANY"},
        {"a:b*c?", "a%3Ab%2Ac%3F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDocumentId(c.id), c.name) << c.id;
        EXPECT_EQ(DecodeDocumentFileName(c.name), c.id) << c.name;
    }
    EXPECT_THROW(EncodeDocumentId(""), std::invalid_argument);
    // An escaped slash takes three characters, so 100 of them need 300, more than a file name may
    // have; 255 plain letters just fit.
    EXPECT_THROW(EncodeDocumentId(std::string(100, '/')), std::invalid_argument);
    EXPECT_EQ(EncodeDocumentId(std::string(255, 'a')).size(), 255u);
}

// Refuses names the encoder would not produce, such as lower-case hex or an escaped A, so that two
// files cannot stand for one id.
TEST(DocumentFileName, OnlyCanonicalNamesDecode) {
    for (std::string name :
         {"%2e", "%41", "%", "%4", "%zz", ".tmp", ".x.tmp-123", ".doc.corrupt-20260101T000000Z", "x.", "", "CON"}) {
        EXPECT_EQ(DecodeDocumentFileName(name), std::nullopt) << name;
    }
}

TEST(DocumentFileName, RandomIdsRoundTripToPlainNames) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    for (int n = 0; n < 2000; ++n) {
        std::string id(1 + random() % 12, ' ');
        for (char& c : id) c = static_cast<char>(random() % 256);
        std::string name = EncodeDocumentId(id);
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find('\0'), std::string::npos);
        EXPECT_NE(name.front(), '.');
        EXPECT_EQ(DecodeDocumentFileName(name), id);
    }
}
