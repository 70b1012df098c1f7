/*
 * Wraps OpenSSL's EVP interface for one side of a P-521 key agreement. A pair comes from Generate
 * or FromPrivatePem, and both hand over a key that is on the curve. PublicKey then gives the bytes
 * to send to the peer, and SharedSecret combines the private key with the peer's bytes into a
 * value of fixed width. OpenSSL objects sit in owning pointers, so every throw on the way releases
 * them. Failures surface as NetError, through Fail where OpenSSL may have left a reason.
 */
#include "net/EcdhKeyPair.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/pem.h>

#include <array>
#include <string>

#include "net/KeyCoords.h"
#include "net/NetError.h"

namespace Lumavell::Net {

namespace {

// Generate and SharedSecret both name the curve through this constant, so the peer's point is read
// on the same curve as the own key.
constexpr const char* kCurve = "P-521";

struct FreeContext {
    void operator()(EVP_PKEY_CTX* context) const noexcept { EVP_PKEY_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_PKEY_CTX, FreeContext>;

// OpenSSL keeps its reasons on a per-thread queue; a message carries the
// first one and the queue is left empty for the next caller.
[[noreturn]] void Fail(const std::string& what) {
    // The code has to be taken before the queue is cleared. A code of 0 means OpenSSL left no
    // reason, and the message is then just the caller's text.
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string message = what;
    if (code != 0) {
        std::array<char, 256> reason{};
        ERR_error_string_n(code, reason.data(), reason.size());
        message += " (" + std::string(reason.data()) + ")";
    }
    throw NetError(message);
}

// The group name may come back in either spelling, so both are accepted. A key without a group
// name, or with one too long for the buffer, makes the query fail and counts as another curve;
// length is read only after a successful query.
bool IsP521(EVP_PKEY* key) {
    std::array<char, 32> name{};
    std::size_t length = 0;
    return EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name.data(), name.size(), &length) == 1 &&
           (std::string_view(name.data(), length) == "P-521" || std::string_view(name.data(), length) == "secp521r1");
}

}  // namespace

void EcdhKeyPair::FreeKey::operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }

EcdhKeyPair::EcdhKeyPair(std::unique_ptr<EVP_PKEY, FreeKey> key) noexcept : key_(std::move(key)) {}
// A moved-from pair holds a null key and is fit only for destruction or assignment.
EcdhKeyPair::EcdhKeyPair(EcdhKeyPair&&) noexcept = default;
EcdhKeyPair& EcdhKeyPair::operator=(EcdhKeyPair&&) noexcept = default;
EcdhKeyPair::~EcdhKeyPair() = default;

EcdhKeyPair EcdhKeyPair::Generate() {
    std::unique_ptr<EVP_PKEY, FreeKey> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", kCurve));
    if (!key) Fail("Cannot generate a P-521 key pair");
    return EcdhKeyPair(std::move(key));
}

EcdhKeyPair EcdhKeyPair::FromPrivatePem(std::string_view pem) {
    // The BIO reads straight from the caller's text without copying it, so pem must stay alive
    // until the key has been parsed.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio) Fail("Cannot read a PEM private key");
    std::unique_ptr<EVP_PKEY, FreeKey> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key) Fail("The PEM text holds no private key");
    // Parsing accepts any key type, RSA for one, so type and curve are checked before the key
    // becomes a pair.
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC || !IsP521(key.get())) {
        throw NetError("The PEM private key is not a P-521 key");
    }
    return EcdhKeyPair(std::move(key));
}

std::vector<std::uint8_t> EcdhKeyPair::PublicKey() const {
    // Uncompressed is OpenSSL's default point format for generated and
    // PEM-read EC keys; the length check below would catch any other.
    std::vector<std::uint8_t> point(encodedPointBytes + 1);
    std::size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &length) != 1)
        Fail("Cannot encode the public key");
    // A compressed point would have 1 + 66 = 67 bytes and a lead byte of 2 or 3, so it stops here.
    if (length != encodedPointBytes || point[0] != 0x04) {
        throw NetError("The public key is not an uncompressed P-521 point of 133 bytes");
    }
    // Drops the spare byte of the buffer: 134 allocated, 133 used.
    point.resize(length);
    return point;
}

// Works in two stages: the peer's bytes become an OpenSSL key on P-521, then that key and the own
// private key go into the derivation.
std::vector<std::uint8_t> EcdhKeyPair::SharedSecret(std::span<const std::uint8_t> peerPublicKey) const {
    if (peerPublicKey.empty()) throw NetError("The peer's public key is empty");
    Context fromData(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!fromData || EVP_PKEY_fromdata_init(fromData.get()) != 1) Fail("Cannot read the peer's public key");
    std::string group = kCurve;
    // The parameters only point at group and at the peer's bytes, so both must outlive the
    // fromdata call. A size of 0 lets OpenSSL measure the string itself.
    std::array<OSSL_PARAM, 3> params{
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group.data(), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<std::uint8_t*>(peerPublicKey.data()),
                                          peerPublicKey.size()),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* raw = nullptr;
    if (EVP_PKEY_fromdata(fromData.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.data()) != 1 || raw == nullptr) {
        Fail("The peer's public key of " + std::to_string(peerPublicKey.size()) + " bytes is no point of P-521");
    }
    // The imported key belongs to this function from here on, and the later throws release it.
    std::unique_ptr<EVP_PKEY, FreeKey> peer(raw);

    Context derive(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
    if (!derive || EVP_PKEY_derive_init(derive.get()) != 1) Fail("Cannot start the key agreement");
    // validate = 1 runs the full public-key check: on the curve, not the
    // point at infinity, in the right subgroup.
    if (EVP_PKEY_derive_set_peer_ex(derive.get(), peer.get(), 1) != 1) {
        Fail("The peer's public key is no valid point of P-521");
    }
    // The derivation runs twice: without a buffer it only reports the size needed, then it fills a
    // buffer of that size and sets length to the bytes written.
    std::size_t length = 0;
    if (EVP_PKEY_derive(derive.get(), nullptr, &length) != 1) Fail("Cannot size the shared value");
    std::vector<std::uint8_t> shared(length);
    if (EVP_PKEY_derive(derive.get(), shared.data(), &length) != 1) Fail("Cannot compute the shared value");
    shared.resize(length);
    // OpenSSL already pads to the field size; the fixed width is what the
    // key derivation hashes, so it is enforced rather than assumed.
    return BigIntegerExtensions::ToBytes(shared, coordinateBytes);
}

}  // namespace Lumavell::Net
