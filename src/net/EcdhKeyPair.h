#pragma once
// An ephemeral P-521 (secp521r1) key pair for the service's key agreement.
// A new pair is made for every handshake and never stored.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace Lumavell::Net {

class EcdhKeyPair {
public:
    // Bytes per coordinate and of the shared value on P-521.
    static constexpr int coordinateBytes = 66;
    static constexpr int encodedPointBytes = 2 * coordinateBytes + 1;

    // A fresh pair from the operating system's secure random source.
    static EcdhKeyPair Generate();
    // A pair from a PEM private key (known-answer tests and tools); throws
    // NetError when the text holds no P-521 private key.
    static EcdhKeyPair FromPrivatePem(std::string_view pem);

    EcdhKeyPair(EcdhKeyPair&&) noexcept;
    EcdhKeyPair& operator=(EcdhKeyPair&&) noexcept;
    ~EcdhKeyPair();

    // The public point, uncompressed SEC 1: 0x04 | x | y, 133 bytes.
    std::vector<std::uint8_t> PublicKey() const;

    // ECDH with the peer's SEC 1 point (uncompressed or compressed): the x
    // coordinate of d x peer, always 66 bytes with its leading zeros kept
    // (about half of all shared values start with a zero byte). Throws
    // NetError when the bytes are no point of P-521.
    std::vector<std::uint8_t> SharedSecret(std::span<const std::uint8_t> peerPublicKey) const;

private:
    struct FreeKey {
        void operator()(EVP_PKEY* key) const noexcept;
    };
    explicit EcdhKeyPair(std::unique_ptr<EVP_PKEY, FreeKey> key) noexcept;

    std::unique_ptr<EVP_PKEY, FreeKey> key_;
};

}  // namespace Lumavell::Net
