#pragma once
// Request ids: 12 characters, 8 + '.' + 3, each of the 11 drawn from one
// secure random byte as a-z then 0-9 (byte mod 36). The slight bias of mod 36
// on a byte is the wire format's; ids only need to be unique among the calls
// pending at once.

#include <array>
#include <cstdint>
#include <string>

namespace Lumavell::Net {

class RequestId {
public:
    static constexpr std::size_t randomBytes = 11;

    static std::string Generate();
    // The id the given bytes make (Generate feeds it fresh random bytes).
    static std::string FromBytes(const std::array<std::uint8_t, randomBytes>& bytes);
};

}  // namespace Lumavell::Net
