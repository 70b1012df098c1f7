/*
 * Makes and checks self-describing scrypt records. HashPassword draws a new salt, derives a key
 * and writes cost, salt and key into one text. VerifyPassword splits such a text, checks every
 * cost field before spending any work on it, derives a key again with the stored cost and salt,
 * and compares the two keys. Both go through Scrypt, so they agree on key length and memory limit.
 */
#include "server/store/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <charconv>
#include <cstdint>
#include <vector>

#include "server/store/ServiceStore.h"
#include "storage/MiscHelper.h"

namespace Lumavell::Server {

namespace {

constexpr std::size_t SALT_BYTES = 16;
constexpr std::size_t KEY_BYTES = 32;
constexpr int MIN_LOG_N = 4;
constexpr int MAX_LOG_N = 20;
constexpr std::uint64_t R = 8;
constexpr std::uint64_t P = 1;

// Throws StoreError when OpenSSL refuses or cannot finish, so VerifyPassword can throw as well as
// return false. For logN 15, r 8 and p 1 the memory limit is 1024 * 32769 + 1048576 = 34604032
// bytes.
std::vector<unsigned char> Scrypt(std::string_view password, const std::vector<unsigned char>& salt, int logN,
                                  std::uint64_t r, std::uint64_t p) {
    std::uint64_t n = std::uint64_t{1} << logN;
    // scrypt needs 128 * r * N bytes (and 128 * r * p); leave room above that.
    std::uint64_t maxMemory = 128 * r * (n + p) + (std::uint64_t{1} << 20);
    std::vector<unsigned char> key(KEY_BYTES);
    if (EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(), n, r, p, maxMemory, key.data(),
                       key.size()) != 1) {
        throw StoreError("scrypt failed (N = 2^" + std::to_string(logN) + ")");
    }
    return key;
}

std::string Hex(const std::vector<unsigned char>& bytes) {
    return Net::MiscHelper::GetStringHex(std::as_bytes(std::span(bytes)));
}

bool FromHex(std::string_view hex, std::vector<unsigned char>& out) {
    if (hex.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // Both digits must be used: "4g" reads as 4 but stops at the g, so it is refused.
        if (ec != std::errc() || end != hex.data() + i + 2) return false;
        out.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

// Takes the whole text or nothing, so an empty field and "14x" both fail.
bool ReadInt(std::string_view text, int& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Each step of logN doubles the time and memory a hash takes. The cost must lie in the range
// VerifyPassword accepts, or the record could not be checked later.
std::string HashPassword(std::string_view password, int logN) {
    if (logN < MIN_LOG_N || logN > MAX_LOG_N) throw StoreError("scrypt cost 2^" + std::to_string(logN) + " is refused");
    std::vector<std::byte> random = Net::MiscHelper::GetSecureRandomBytes(SALT_BYTES);
    std::vector<unsigned char> salt(SALT_BYTES);
    for (std::size_t i = 0; i < SALT_BYTES; ++i) salt[i] = static_cast<unsigned char>(random[i]);
    std::vector<unsigned char> key = Scrypt(password, salt, logN, R, P);
    return "scrypt$" + std::to_string(logN) + "$" + std::to_string(R) + "$" + std::to_string(P) + "$" + Hex(salt) +
           "$" + Hex(key);
}

bool VerifyPassword(std::string_view password, std::string_view stored) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        std::size_t end = stored.find('$', from);
        parts.push_back(stored.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        // Stops at a seventh part, which is enough to know the shape is wrong however long the
        // text is.
        if (end == std::string_view::npos || parts.size() > 6) break;
        from = end + 1;
    }
    if (parts.size() != 6 || parts[0] != "scrypt") return false;
    int logN = 0, r = 0, p = 0;
    if (!ReadInt(parts[1], logN) || !ReadInt(parts[2], r) || !ReadInt(parts[3], p)) return false;
    // Checked before Scrypt, where logN becomes a shift count and r and p scale the work; negative
    // values from ReadInt end here too.
    if (logN < MIN_LOG_N || logN > MAX_LOG_N || r < 1 || r > 16 || p < 1 || p > 4) return false;
    std::vector<unsigned char> salt, expected;
    // The length check also keeps the comparison below, which reads KEY_BYTES bytes, inside
    // expected.
    if (!FromHex(parts[4], salt) || !FromHex(parts[5], expected) || expected.size() != KEY_BYTES) return false;
    std::vector<unsigned char> key = Scrypt(password, salt, logN, static_cast<std::uint64_t>(r),
                                            static_cast<std::uint64_t>(p));
    return CRYPTO_memcmp(key.data(), expected.data(), KEY_BYTES) == 0;
}

}  // namespace Lumavell::Server
