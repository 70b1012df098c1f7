/*
 * Turns secure random bytes into the text of a request id, with FromBytes kept deterministic for
 * given bytes.
 */
#include "net/RequestId.h"

#include "storage/MiscHelper.h"

namespace Lumavell::Net {

std::string RequestId::Generate() {
    std::vector<std::byte> random = MiscHelper::GetSecureRandomBytes(randomBytes);
    std::array<std::uint8_t, randomBytes> bytes{};
    for (std::size_t i = 0; i < randomBytes; ++i) bytes[i] = static_cast<std::uint8_t>(random[i]);
    return FromBytes(bytes);
}

std::string RequestId::FromBytes(const std::array<std::uint8_t, randomBytes>& bytes) {
    std::string id;
    id.reserve(randomBytes + 1);
    for (std::size_t i = 0; i < randomBytes; ++i) {
        if (i == 8) id += '.';
        // Byte 61 gives 25 and so 'z', 62 gives 26 and so '0', and 255 gives 3 and so 'd'.
        int b = bytes[i] % 36;
        id += static_cast<char>(b < 26 ? 'a' + b : '0' + (b - 26));
    }
    return id;
}

}  // namespace Lumavell::Net
