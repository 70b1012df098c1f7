#pragma once
// The protected credential store for the password: the desktop keyring
// (Secret Service through libsecret) where one is running, otherwise a
// secret sealed under a key of its own that only the user can read
// (SealedSecrets, in the given folder). A password never goes to a plain file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/SealedSecrets.h"

namespace Lumavell::Engine {

class CredentialStore {
public:
    // `fallbackFolder`: where the sealed form lives without a keyring.
    explicit CredentialStore(std::filesystem::path fallbackFolder) : sealed_(std::move(fallbackFolder)) {}

    // Whether a keyring answers on this session bus.
    static bool IsAvailable();

    // False (and a warning) when neither form could store it. Storing in
    // the keyring removes a sealed copy, so only one form holds it.
    bool Store(std::string_view key, std::string_view secret);
    std::optional<std::string> Load(std::string_view key);
    // From both forms.
    void Delete(std::string_view key);

    // Which form this store uses (asked once).
    bool UsesKeyring();

private:
    SealedSecrets sealed_;
    std::optional<bool> keyring_;
};

}  // namespace Lumavell::Engine
