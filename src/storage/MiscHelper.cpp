/*
 * Computes digests and random values and turns them into text. The public hash overloads convert
 * their input to a byte span and end in one Digest helper, whose raw result goes to the
 * hexadecimal or Base64 encoder. The random string functions feed the same encoders from
 * GetSecureRandomBytes. No state is kept between calls, and failures of OpenSSL surface as
 * std::runtime_error.
 */
#include "storage/MiscHelper.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace Lumavell::Net {

namespace {

// Starts with a buffer of the largest digest size and cuts it to the length OpenSSL reports, 16
// bytes for MD5 and 32 for SHA-256. A null algorithm is caught before the call, and `name` serves
// only the error text.
std::vector<std::byte> Digest(const EVP_MD* algorithm, std::span<const std::byte> bytes, const char* name) {
    std::vector<std::byte> digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (algorithm == nullptr || EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()),
                                           &size, algorithm, nullptr) != 1) {
        throw std::runtime_error(std::string("Cannot compute the ") + name + " hash");
    }
    digest.resize(size);
    return digest;
}

std::span<const std::byte> AsBytes(std::string_view text) { return std::as_bytes(std::span(text.data(), text.size())); }

}  // namespace

std::string MiscHelper::GetHexEncodedMd5Hash(std::span<const std::byte> bytes) {
    return GetStringHex(Digest(EVP_md5(), bytes, "MD5"));
}

std::string MiscHelper::GetHexEncodedMd5Hash(std::span<const std::uint8_t> bytes) {
    return GetHexEncodedMd5Hash(std::as_bytes(bytes));
}

std::string MiscHelper::GetHexEncodedMd5Hash(std::string_view bytes) { return GetHexEncodedMd5Hash(AsBytes(bytes)); }

std::string MiscHelper::GetBase64EncodedSha256Hash(std::span<const std::byte> bytes) {
    return GetStringBase64(Digest(EVP_sha256(), bytes, "SHA-256"));
}

std::string MiscHelper::GetBase64EncodedSha256Hash(std::span<const std::uint8_t> bytes) {
    return GetBase64EncodedSha256Hash(std::as_bytes(bytes));
}

std::string MiscHelper::GetBase64EncodedSha256Hash(std::string_view bytes) {
    return GetBase64EncodedSha256Hash(AsBytes(bytes));
}

std::vector<std::byte> MiscHelper::GetSecureRandomBytes(std::size_t length) {
    std::vector<std::byte> bytes(length);
    std::size_t done = 0;
    while (done < length) {
        // RAND_bytes takes its length as an int, so a longer request is filled in steps of at most
        // INT_MAX bytes.
        std::size_t step = std::min<std::size_t>(length - done, INT_MAX);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data() + done), static_cast<int>(step)) != 1) {
            throw std::runtime_error("The secure random source failed");
        }
        done += step;
    }
    return bytes;
}

std::string MiscHelper::GetSecureRandomStringBase64(std::size_t length) {
    return GetStringBase64(GetSecureRandomBytes(length));
}

std::string MiscHelper::GetSecureRandomStringHex(std::size_t length) {
    return GetStringHex(GetSecureRandomBytes(length));
}

std::string MiscHelper::GetStringHex(std::span<const std::byte> bytes) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::byte b : bytes) {
        auto value = std::to_integer<unsigned>(b);
        // High half first: the byte 0xAF gives "af".
        text.push_back(HEX[value >> 4]);
        text.push_back(HEX[value & 15]);
    }
    return text;
}

std::string MiscHelper::GetStringBase64(std::span<const std::byte> bytes) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Each started group of three bytes gives four characters: 32 bytes give (32 + 2) / 3 * 4 =
    // 44.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = std::to_integer<unsigned>(bytes[i]) << 16 | std::to_integer<unsigned>(bytes[i + 1]) << 8 |
                     std::to_integer<unsigned>(bytes[i + 2]);
        // v has 24 bits, so its top six need no mask; the other three groups do.
        text += {ALPHABET[v >> 18], ALPHABET[(v >> 12) & 63], ALPHABET[(v >> 6) & 63], ALPHABET[v & 63]};
    }
    // One or two bytes are left, and the missing ones count as zero bits. "M" (0x4D) gives the
    // indexes 19 and 16, hence "TQ=="; "Ma" gives 19, 22 and 4, hence "TWE=".
    if (std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned v = std::to_integer<unsigned>(bytes[i]) << 16;
        if (rest == 2) v |= std::to_integer<unsigned>(bytes[i + 1]) << 8;
        text += ALPHABET[v >> 18];
        text += ALPHABET[(v >> 12) & 63];
        text += rest == 2 ? ALPHABET[(v >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

}  // namespace Lumavell::Net
