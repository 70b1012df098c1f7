#pragma once
// The symmetric half of the service's key agreement: the channel key from an
// ECDH shared value, and the AES-256-CTR envelope of a request text. See
// SecureEnvelope.h for what this does not protect against.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/SecureEnvelope.h"

namespace Lumavell::Net {

class SecureChannel {
public:
    static constexpr std::size_t keyBytes = 32;
    static constexpr std::size_t ivBytes = 16;
    using Key = std::array<std::uint8_t, keyBytes>;
    using Iv = std::array<std::uint8_t, ivBytes>;

    // SHA-256 of the 66-byte shared value, leading zero bytes included.
    // Throws NetError for a shared value of another length.
    static Key DeriveKey(std::span<const std::uint8_t> sharedValue);

    // AES-256 in counter mode, no padding: the IV is the whole first counter
    // block, incremented as a 128-bit big-endian number per block. The same
    // operation encrypts and decrypts; the output is as long as the input.
    static std::vector<std::uint8_t> Crypt(const Key& key, const Iv& iv, std::span<const std::uint8_t> data);

    // The envelope of one request text under a fresh random IV.
    static SecureEnvelope Seal(const Key& key, std::string_view requestId, std::string_view requestText);
    static SecureEnvelope Seal(const Key& key, std::string_view requestId, std::string_view requestText, const Iv& iv);
    // The request text inside an envelope. Throws NetError for bad Base64, an
    // IV that is not 16 bytes, or a non-empty mac (a format this code does not
    // know).
    static std::string Open(const Key& key, const SecureEnvelope& envelope);
};

}  // namespace Lumavell::Net
