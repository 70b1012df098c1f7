#pragma once
// Secrets on disk for a machine without a keyring: each one sealed with
// AES-256-GCM (its name bound in as associated data, so a sealed file renamed
// to another name does not open) under a random key kept in a file of its
// own, which only the user may read or write (0600). A key file that others
// could read, that is a link, or that belongs to someone else is not used:
// nothing is stored or read then. A copy of the settings or the sealed file
// alone gives nothing away.
//
//   SealedSecrets secrets(dataFolder);
//   secrets.Store("TEMP_PASSWORD", password);
//   std::optional<std::string> back = secrets.Load("TEMP_PASSWORD");

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Lumavell::Engine {

class SealedSecrets {
public:
    static constexpr const char* KEY_FILE = "CredentialKey";
    static constexpr const char* SEALED_SUFFIX = ".sealed";

    explicit SealedSecrets(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Names are upper-case letters, digits and '_'. False (and a warning)
    // when it could not be stored; the secret itself is never logged.
    bool Store(std::string_view name, std::string_view secret) const;
    // Nothing when absent, or when the key or the sealed file is missing,
    // unsafe or does not open (damaged, tampered with, another key).
    std::optional<std::string> Load(std::string_view name) const;
    void Delete(std::string_view name) const;

    std::filesystem::path KeyFile() const { return folder_ / KEY_FILE; }
    std::filesystem::path SealedFile(std::string_view name) const;

private:
    std::filesystem::path folder_;
};

}  // namespace Lumavell::Engine
