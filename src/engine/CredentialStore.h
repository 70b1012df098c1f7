#pragma once
// The protected credential store for the password: the desktop keyring
// (Secret Service through libsecret) where one is running. Without a keyring
// nothing is stored at all: a password never goes to a plain file.

#include <optional>
#include <string>
#include <string_view>

namespace Lumavell::Engine {

class CredentialStore {
public:
    // Whether a keyring answers on this session bus.
    static bool IsAvailable();

    // False (and a warning) when no keyring could store it.
    static bool Store(std::string_view key, std::string_view secret);
    static std::optional<std::string> Load(std::string_view key);
    static void Delete(std::string_view key);
};

}  // namespace Lumavell::Engine
