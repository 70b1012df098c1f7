/*
 * Derives an AES key from an ECDH shared value and packs or unpacks request texts with it. The key
 * from DeriveKey feeds both Seal and Open, and both run their bytes through Crypt, as counter mode
 * uses one operation for the two directions. Seal encodes to Base64 after encrypting; Open decodes
 * before decrypting. No state is kept between calls, and failed OpenSSL calls or malformed
 * envelopes surface as NetError.
 */
#include "net/SecureChannel.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "net/EcdhKeyPair.h"
#include "net/NetError.h"
#include "storage/JsonError.h"
#include "storage/JsonText.h"
#include "storage/MiscHelper.h"

namespace Lumavell::Net {

namespace {

std::string Base64(std::span<const std::uint8_t> bytes) {
    std::string out;
    Jsonf::WriteBase64(out, bytes.data(), bytes.size());
    return out;
}

// Rethrows the decoder's JsonError as NetError, the type of Open's other format errors; `member`
// tells which envelope field was bad.
std::vector<std::uint8_t> FromBase64(std::string_view text, const char* member) {
    try {
        return Jsonf::DecodeBase64(text);
    } catch (const Jsonf::JsonError& e) {
        throw NetError(std::string("The envelope's ") + member + " is not Base64: " + e.what());
    }
}

}  // namespace

SecureChannel::Key SecureChannel::DeriveKey(std::span<const std::uint8_t> sharedValue) {
    // 521 bits need 66 bytes, as 65 bytes hold only 520. A value that lost its leading zero bytes
    // would hash to a different key than the other side's, so it is refused here.
    if (sharedValue.size() != static_cast<std::size_t>(EcdhKeyPair::coordinateBytes)) {
        throw NetError("A shared value of " + std::to_string(sharedValue.size()) + " bytes is not a P-521 value of 66");
    }
    Key key{};
    unsigned int size = 0;
    if (EVP_Digest(sharedValue.data(), sharedValue.size(), key.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != key.size()) {
        throw NetError("Cannot hash the shared value");
    }
    return key;
}

std::vector<std::uint8_t> SecureChannel::Crypt(const Key& key, const Iv& iv, std::span<const std::uint8_t> data) {
    // The owning pointer frees the context on the throws below as well as on the normal return.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, key.data(), iv.data()) != 1) {
        throw NetError("Cannot start AES-256-CTR");
    }
    std::vector<std::uint8_t> out(data.size());
    std::size_t done = 0;
    // EVP lengths are int: feed large inputs in slices.
    while (done < data.size()) {
        // INT_MAX / 2 is no multiple of the 16-byte block, but the context remembers its place in
        // the keystream, so a cut inside a block changes nothing. 3,000,000,000 bytes go in as
        // 1,073,741,823 twice and then 852,516,354. Empty input skips the loop and gives empty
        // output.
        int slice = static_cast<int>(std::min<std::size_t>(data.size() - done, INT_MAX / 2));
        int written = 0;
        if (EVP_EncryptUpdate(context.get(), out.data() + done, &written, data.data() + done, slice) != 1 ||
            written != slice) {
            throw NetError("AES-256-CTR failed");
        }
        done += static_cast<std::size_t>(slice);
    }
    return out;
}

SecureEnvelope SecureChannel::Seal(const Key& key, std::string_view requestId, std::string_view requestText) {
    // The IV must be new for each envelope: two texts under the same key and IV would share one
    // keystream.
    std::vector<std::byte> random = MiscHelper::GetSecureRandomBytes(ivBytes);
    Iv iv{};
    for (std::size_t i = 0; i < ivBytes; ++i) iv[i] = static_cast<std::uint8_t>(random[i]);
    return Seal(key, requestId, requestText, iv);
}

// With the IV given, equal arguments produce equal envelopes. The mac stays empty because Open
// refuses any other value.
SecureEnvelope SecureChannel::Seal(const Key& key, std::string_view requestId, std::string_view requestText,
                                   const Iv& iv) {
    auto plain = std::as_bytes(std::span(requestText.data(), requestText.size()));
    std::vector<std::uint8_t> cipher = Crypt(
        key, iv, std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
    return SecureEnvelope{std::string(requestId), Base64(iv), Base64(cipher), ""};
}

std::string SecureChannel::Open(const Key& key, const SecureEnvelope& envelope) {
    if (!envelope.mac.empty()) throw NetError("The envelope carries a mac, which this format never sets");
    std::vector<std::uint8_t> ivBytesRead = FromBase64(envelope.iv, "iv");
    // Checked before the copy below, which has room for exactly 16 bytes and does no bounds check
    // of its own.
    if (ivBytesRead.size() != ivBytes) {
        throw NetError("The envelope's iv holds " + std::to_string(ivBytesRead.size()) + " bytes instead of 16");
    }
    Iv iv{};
    std::copy(ivBytesRead.begin(), ivBytesRead.end(), iv.begin());
    std::vector<std::uint8_t> plain = Crypt(key, iv, FromBase64(envelope.message, "message"));
    return std::string(plain.begin(), plain.end());
}

}  // namespace Lumavell::Net
