/*
 * Answers web requests for MIDI files, covers and new accounts. MidiFile and Cover vet the text
 * they are given before reading anything, and answer nullopt for what they cannot serve. SignUp
 * first counts the attempt against its address, then applies the name and password rules, and asks
 * the store to create the user last.
 */
#include "server/commands/ServiceSite.h"

#include <chrono>

#include "server/commands/CommandArguments.h"
#include "toolkit/FileRead.h"
#include "toolkit/Log.h"

namespace Lumavell::Server {

namespace {

constexpr UnixMs HOUR_MS = 60 * 60 * 1000;
constexpr std::size_t MAX_COVER_BYTES = 16 << 20;

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

}  // namespace

std::string UserNameProblem(std::string_view name) {
    if (name.size() < 3 || name.size() > 32) return "A user name has 3 to 32 characters";
    for (const char c : name) {
        if (!IsNameCharacter(c)) return "A user name has only letters, digits, '_', '-' and '.'";
    }
    // The length check above has already refused an empty name, so name[0] exists.
    if (name[0] == '_' || name[0] == '-' || name[0] == '.') {
        return "A user name starts with a letter or a digit";
    }
    return {};
}

std::string PasswordProblem(std::string_view password) {
    if (password.size() < 8) return "A password has at least 8 characters";
    if (password.size() > 1024) return "A password has at most 1024 characters";
    if (password.find('\0') != std::string_view::npos) return "A password cannot hold a NUL character";
    return {};
}

ServiceSite::ServiceSite(ServiceStore& store, ServiceSiteOptions options)
    : store_(store), options_(std::move(options)) {}

UnixMs ServiceSite::Now() const {
    if (options_.now) return options_.now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<std::string> ServiceSite::MidiFile(std::string_view hash) {
    if (!IsMidiHash(hash)) return std::nullopt;
    return store_.MidiBytes(hash);
}

std::optional<std::string> ServiceSite::Cover(std::string_view name) {
    // The name has to be a single entry of the folder: a separator or ".." could lead out of it,
    // and a NUL would cut the path short when the system reads it.
    if (options_.coversFolder.empty() || name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::filesystem::path path = options_.coversFolder / std::string(name);
    std::error_code error;
    // With the error code a failed lookup, such as a missing file, comes back as false instead of
    // an exception, which matters because this call is outside the try.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    try {
        return Systemf::ReadFileText(path, MAX_COVER_BYTES);
    } catch (const std::exception& e) {
        Systemf::Log::Warning("Cover " + path.string() + " cannot be read: " + e.what());
        return std::nullopt;
    }
}

bool ServiceSite::AllowSignUp(std::string_view address, UnixMs now) {
    std::lock_guard lock(mutex_);
    // Forget every address's attempts older than the hour, so the map stays small.
    for (auto it = signUpTimes_.begin(); it != signUpTimes_.end();) {
        while (!it->second.empty() && it->second.front() <= now - HOUR_MS) it->second.pop_front();
        it = it->second.empty() ? signUpTimes_.erase(it) : std::next(it);
    }
    auto& times = signUpTimes_[std::string(address)];
    // A refused attempt is not recorded, so the window slides: with a limit of 10, the eleventh
    // attempt finds 10 times and fails until the oldest is 3,600,000 ms old.
    if (static_cast<int>(times.size()) >= options_.signUpsPerHour) return false;
    times.push_back(now);
    return true;
}

SignUpOutcome ServiceSite::SignUp(std::string_view name, std::string_view password, std::string_view address) {
    // Counted before the rules run, so an attempt with a bad name or password uses up the
    // allowance too.
    if (!AllowSignUp(address, Now())) return {false, "Too many sign-ups from this address; try again in an hour"};
    if (std::string problem = UserNameProblem(name); !problem.empty()) return {false, problem};
    if (std::string problem = PasswordProblem(password); !problem.empty()) return {false, problem};
    if (!store_.CreateUser(name, password, Now())) return {false, "The name " + std::string(name) + " is taken"};
    return {true, "Welcome, " + std::string(name) + ": log in from the game with this name and password"};
}

}  // namespace Lumavell::Server
