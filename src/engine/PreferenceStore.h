#pragma once
// The key/value preference store (device id, user name, installed bundle id):
// one small text file, rewritten atomically on every change so a crash never
// loses or tears it. Secrets do not belong here: see CredentialStore.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Lumavell::Engine {

class PreferenceStore {
public:
    // Loads the file if it exists. A file that cannot be read is moved aside
    // with a warning and the store starts empty.
    explicit PreferenceStore(std::filesystem::path file);

    bool HasKey(std::string_view key) const;
    std::string GetString(std::string_view key, std::string_view fallback = {}) const;
    int GetInt(std::string_view key, int fallback = 0) const;
    float GetFloat(std::string_view key, float fallback = 0) const;

    void SetString(std::string_view key, std::string_view value);
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void DeleteKey(std::string_view key);

    const std::filesystem::path& File() const { return file_; }

private:
    void Load();
    void Save() const;

    std::filesystem::path file_;
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace Lumavell::Engine
