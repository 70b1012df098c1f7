#pragma once
// The web side of the service over its store: MIDI files by hash, covers
// from a folder, and the registration page's sign-up with its rules.

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "server/SiteBackend.h"
#include "server/store/ServiceStore.h"

namespace Lumavell::Server {

struct ServiceSiteOptions {
    std::filesystem::path coversFolder;  // cover images by file name; empty: none
    // Sign-up attempts allowed per address within an hour.
    int signUpsPerHour = 10;
    std::function<UnixMs()> now;  // the system clock unless a test sets it
};

// Why a user name cannot be used, empty when it can: 3 to 32 characters,
// ASCII letters, digits, '_', '-' and '.', starting with a letter or digit.
std::string UserNameProblem(std::string_view name);
// Why a password cannot be used: at least 8 bytes, at most 1024.
std::string PasswordProblem(std::string_view password);

class ServiceSite final : public SiteBackend {
public:
    // The store outlives the site.
    ServiceSite(ServiceStore& store, ServiceSiteOptions options);

    std::optional<std::string> MidiFile(std::string_view hash) override;
    std::optional<std::string> Cover(std::string_view name) override;
    SignUpOutcome SignUp(std::string_view name, std::string_view password, std::string_view address) override;

private:
    UnixMs Now() const;
    // Counts this attempt; false when the address is over its limit.
    bool AllowSignUp(std::string_view address, UnixMs now);

    ServiceStore& store_;
    ServiceSiteOptions options_;
    std::mutex mutex_;
    std::map<std::string, std::deque<UnixMs>, std::less<>> signUpTimes_;
};

}  // namespace Lumavell::Server
