#pragma once
// Hashes and secure random values that name things the service and the
// caches share: the MD5 "hash" of a MIDI file, the SHA-256 key of a piece's
// track configuration, the device id.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Lumavell::Net {

class MiscHelper {
public:
    // MD5 as 32 lower-case hexadecimal digits.
    static std::string GetHexEncodedMd5Hash(std::span<const std::byte> bytes);
    static std::string GetHexEncodedMd5Hash(std::span<const std::uint8_t> bytes);
    static std::string GetHexEncodedMd5Hash(std::string_view bytes);
    // SHA-256 in standard Base64 (44 characters, one '=' at the end).
    static std::string GetBase64EncodedSha256Hash(std::span<const std::byte> bytes);
    static std::string GetBase64EncodedSha256Hash(std::span<const std::uint8_t> bytes);
    static std::string GetBase64EncodedSha256Hash(std::string_view bytes);

    // From the operating system's cryptographically secure source; throws
    // std::runtime_error when it cannot deliver.
    static std::vector<std::byte> GetSecureRandomBytes(std::size_t length);
    // Base64 of `length` random bytes (18 bytes give 24 characters, no fill).
    static std::string GetSecureRandomStringBase64(std::size_t length);
    // Lower-case hexadecimal of `length` random bytes.
    static std::string GetSecureRandomStringHex(std::size_t length);

    static std::string GetStringHex(std::span<const std::byte> bytes);
    // Standard Base64 with '=' fill and no line breaks.
    static std::string GetStringBase64(std::span<const std::byte> bytes);
};

}  // namespace Lumavell::Net
