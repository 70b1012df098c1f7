#pragma once
// Failures of the network layer's own work (key agreement, envelopes, the
// wire format): the message names the input and what is wrong with it.

#include <stdexcept>
#include <string>

namespace Lumavell::Net {

class NetError : public std::runtime_error {
public:
    explicit NetError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace Lumavell::Net
