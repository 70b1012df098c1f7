/*
 * Checks that a password hash is self-describing text, with cost, salt and key between dollar
 * signs, and that verification accepts only the right password with an intact hash.
 */
#include "server/store/PasswordHash.h"

#include <gtest/gtest.h>

using namespace Lumavell::Server;

namespace {

TEST(PasswordHashTest, AHashVerifiesItsPasswordOnlyAndKeepsItsCost) {
    std::string hash = HashPassword("correct horse", 10);
    EXPECT_TRUE(hash.starts_with("scrypt$10$8$1$")) << hash;
    EXPECT_EQ(hash.find("correct"), std::string::npos);
    EXPECT_TRUE(VerifyPassword("correct horse", hash));
    EXPECT_FALSE(VerifyPassword("correct horse ", hash));
    EXPECT_FALSE(VerifyPassword("", hash));
    EXPECT_NE(HashPassword("correct horse", 10), hash) << "a fresh salt each time";
    // A hash made with another cost still verifies.
    EXPECT_TRUE(VerifyPassword("pw", HashPassword("pw", 6)));
}

TEST(PasswordHashTest, DamagedOrExpensiveHashesAreRefusedWithoutWork) {
    std::string hash = HashPassword("pw", 8);
    std::string flipped = hash;
    // Picks a digit that differs from the present one, so the key is sure to change.
    flipped.back() = flipped.back() == '0' ? '1' : '0';
    std::string prefix = "scrypt$8$8$1$";
    std::string salt = hash.substr(prefix.size(), 32);
    // The salt takes 32 characters, and the 33rd is the dollar sign before the key.
    std::string key = hash.substr(prefix.size() + 33);
    for (const std::string& bad : {
             flipped,
             std::string(),
             std::string("pw"),
             "bcrypt$8$8$1$" + salt + "$" + key,
             "scrypt$30$8$1$" + salt + "$" + key,  // 2^30: a login would take minutes
             "scrypt$8$99$1$" + salt + "$" + key,
             "scrypt$8$8$1$" + salt + "$" + key.substr(2),
             "scrypt$8$8$1$" + salt + "$" + key + "$",
             "scrypt$8$8$1$zz" + salt.substr(2) + "$" + key,
             "scrypt$x$8$1$" + salt + "$" + key,
         }) {
        // Each entry spoils one part and keeps the rest valid, and must give false rather than
        // throw.
        EXPECT_FALSE(VerifyPassword("pw", bad)) << bad;
    }
    // Making a hash with too high a cost is an error of the caller, so this throws.
    EXPECT_THROW(HashPassword("pw", 40), std::exception);
}

}  // namespace
