#pragma once
// What an encrypted request looks like on the wire: the request id, the
// counter block and the ciphertext in Base64, and an always empty `mac`.
//
// This is the service's format, kept as it is. It is NOT a secure channel:
// nothing authenticates the ciphertext (an attacker can flip bits of the
// plaintext through it) and the key agreement that feeds it is unauthenticated
// (anyone in the middle can run it with both sides). Confidentiality rests on
// the TLS connection underneath; never describe this to the player as
// protection.

#include <string>

#include "storage/JsonMembers.h"

namespace Lumavell::Net {

struct SecureEnvelope {
    std::string key;      // the request id the answer comes back under
    std::string iv;       // Base64 of the 16-byte initial counter block
    std::string message;  // Base64 of the AES-256-CTR ciphertext
    std::string mac;      // always ""

    JSONF_MEMBERS(SecureEnvelope, key, iv, message, mac)

    bool operator==(const SecureEnvelope&) const = default;
};

}  // namespace Lumavell::Net
