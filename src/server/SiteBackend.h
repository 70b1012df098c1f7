#pragma once
// What the HTTPS side of the service serves besides the WebSocket: MIDI files
// and covers by name, and the registration page's sign-up. The front parses
// requests and forms; this answers them from the service's storage.

#include <optional>
#include <string>
#include <string_view>

namespace Lumavell::Server {

struct SignUpOutcome {
    bool ok = false;
    std::string message;  // shown on the page: why it failed, or a welcome
};

class SiteBackend {
public:
    virtual ~SiteBackend() = default;
    // The bytes of the MIDI file whose MD5 is `hash` (32 lower-case hex
    // digits, checked by the caller); nullopt when the service has none.
    virtual std::optional<std::string> MidiFile(std::string_view hash) = 0;
    // A cover image by its plain file name; nullopt when absent.
    virtual std::optional<std::string> Cover(std::string_view name) = 0;
    // Creates an account; `address` is the peer's IP for rate limits.
    virtual SignUpOutcome SignUp(std::string_view name, std::string_view password, std::string_view address) = 0;
};

}  // namespace Lumavell::Server
