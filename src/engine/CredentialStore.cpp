/*
 * Stores, loads and deletes secrets by key, in the desktop keyring through libsecret or in sealed_
 * when no keyring answers. UsesKeyring decides at the first call and the answer stays for the
 * object's lifetime, so a keyring that starts later is not picked up. The libsecret calls are the
 * synchronous ones and block the calling thread until the service replies.
 */
#include "engine/CredentialStore.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

#include "toolkit/Log.h"

namespace Lumavell::Engine {

namespace {

const SecretSchema* Schema() {
    // The attribute name here must match the "key" passed in the store, lookup and clear calls
    // below. The entry with a null name ends the attribute list.
    static const SecretSchema schema = {
        "org.lumavell.Credential",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// Without a session bus, libsecret would try to launch one (and may wait for
// it); there is no keyring to reach then anyway.
bool HasSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A variable that is set but empty counts as no bus.
    return address != nullptr && *address != '\0';
}

// Takes ownership of the error and frees it, so callers must not touch it afterwards. A null error
// is logged as "no keyring".
void LogFailure(const char* what, GError* error) {
    Systemf::Log::Warning(std::string(what) + ": " + (error && error->message ? error->message : "no keyring"));
    if (error) g_error_free(error);
}

}  // namespace

bool CredentialStore::IsAvailable() {
    if (!HasSessionBus()) return false;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (service == nullptr) {
        if (error) g_error_free(error);
        return false;
    }
    // The service was fetched just to see whether it answers, so the reference it came with is
    // dropped at once.
    g_object_unref(service);
    return true;
}

namespace {

bool KeyringStore(std::string_view key, std::string_view secret) {
    // A string_view need not end in a null character, which the C calls require, hence the copies.
    // The last nullptr in the call ends the variadic attribute list.
    std::string k(key), s(secret);
    GError* error = nullptr;
    gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, "Lumavell", s.c_str(), nullptr,
                                             &error, "key", k.c_str(), nullptr);
    if (!ok) {
        LogFailure("Cannot store the password in the keyring", error);
        return false;
    }
    return true;
}

std::optional<std::string> KeyringLoad(std::string_view key) {
    std::string k(key);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "key", k.c_str(), nullptr);
    // The lookup returns null both on failure and when the key is unknown. The error tells them
    // apart, so an unknown key gives nullopt without a warning.
    if (error != nullptr) {
        LogFailure("Cannot read the password from the keyring", error);
        return std::nullopt;
    }
    if (secret == nullptr) return std::nullopt;
    std::string value(secret);
    // The result belongs to the caller and must be released with libsecret's own function, after
    // the copy is made.
    secret_password_free(secret);
    return value;
}

void KeyringDelete(std::string_view key) {
    std::string k(key);
    GError* error = nullptr;
    secret_password_clear_sync(Schema(), nullptr, &error, "key", k.c_str(), nullptr);
    // Removing a key that is not there sets no error, so it passes silently.
    if (error != nullptr) LogFailure("Cannot remove the password from the keyring", error);
}

}  // namespace

bool CredentialStore::UsesKeyring() {
    if (!keyring_) keyring_ = IsAvailable();
    return *keyring_;
}

bool CredentialStore::Store(std::string_view key, std::string_view secret) {
    if (UsesKeyring()) {
        if (!KeyringStore(key, secret)) return false;
        // The sealed copy goes after the keyring has accepted the secret; a failed store returns
        // earlier and leaves it in place.
        sealed_.Delete(key);
        return true;
    }
    return sealed_.Store(key, secret);
}

std::optional<std::string> CredentialStore::Load(std::string_view key) {
    if (UsesKeyring()) return KeyringLoad(key);
    return sealed_.Load(key);
}

void CredentialStore::Delete(std::string_view key) {
    if (UsesKeyring()) KeyringDelete(key);
    // Runs with a keyring too, since a session without one may have left a sealed copy.
    sealed_.Delete(key);
}

}  // namespace Lumavell::Engine
