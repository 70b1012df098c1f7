/*
 * Supplies the default settings, puts unusable ones back to those defaults and derives the
 * interface language from the system's locale. ValidateSettings builds a fresh default object,
 * passes the numbers through the RANGES table, then tests language, storage addresses and chat
 * links, gathering a hint for each value it replaces. Ranges hands out the same table. The default
 * language comes from GetDefaultLang, so the defaults depend on the environment of the process.
 */
#include "storage/AppConfigProto.h"

#include "storage/LinkAddress.h"

#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace Lumavell::Storage::Protos::Json::V1 {

// serviceCaFile is left empty, which stands for the system's certificates. With
// sampleRateDownscale at 1 the output runs at half the start-up rate, 48000 Hz becoming 24000 Hz.
AppConfigProto AppConfigProto::CreateDefault() {
    AppConfigProto config;
    config.displayLang = GetDefaultLang();
    config.translateUserGeneratedContent = true;
    config.synthVolume = -8;
    config.synthMaxVoices = 128;
    config.sampleRateDownscale = 1;
    config.audioBufferUpscale = 0;
    config.networkEndpoint = 0;
    config.synthQuality = 0;
    config.serviceUrl = DEFAULT_SERVICE_URL;
    config.regionalServiceUrl = DEFAULT_SERVICE_URL;
    config.webCacheSizeMiB = 512;
    config.storageHost = "https://storage.lumavell.net";
    config.fallbackStorageBucket = "https://bucket.lumavell.net/storage";
    config.regionalStorageHost = "https://storage-asia.lumavell.net";
    config.chatGroupUrl = "https://lumavell.net/chat/group";
    config.chatServerUrl = "https://lumavell.net/chat/server";
    return config;
}

namespace {

// The volume stops short of overdriving the output at full velocity; the
// voice count of one busy piece at most (each voice is preallocated).
constexpr SettingRange<AppConfigProto> RANGES[] = {
    {"synthVolume", &AppConfigProto::synthVolume, -80, 6},
    {"synthMaxVoices", &AppConfigProto::synthMaxVoices, 8, 1024},
    {"sampleRateDownscale", &AppConfigProto::sampleRateDownscale, 0, 2},
    {"audioBufferUpscale", &AppConfigProto::audioBufferUpscale, 0, 4},
    {"networkEndpoint", &AppConfigProto::networkEndpoint, 0, 1},
    {"synthQuality", &AppConfigProto::synthQuality, 0, 1},
    // Enough for the covers of one screen at least; at most a terabyte.
    {"webCacheSizeMiB", &AppConfigProto::webCacheSizeMiB, 16, 1 << 20},
};

constexpr std::size_t MAX_LANG_LENGTH = 15;

// A language code: letters, digits and '-' ("en", "zh-CN").
bool IsLanguageCode(std::string_view code) {
    // Only length and characters count: a made-up code such as "xx-1" passes.
    if (code.empty() || code.size() > MAX_LANG_LENGTH) return false;
    for (char c : code) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '-') return false;
    }
    return true;
}

// "https://host" or "https://host/path", without a trailing '/', a query,
// credentials or spaces: downloads are rewritten by plain prefix, so anything
// else would send them somewhere unexpected.
bool IsStorageAddress(std::string_view address) {
    constexpr std::string_view SCHEME = "https://";
    // The bare scheme is turned away here, so front() below has a character to read.
    if (!address.starts_with(SCHEME) || address.size() == SCHEME.size() || address.size() > 200) return false;
    if (address.back() == '/') return false;
    for (char c : address.substr(SCHEME.size())) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '/' || c == ':' || c == '_';
        if (!plain) return false;
    }
    return address.substr(SCHEME.size()).front() != '/';
}

}  // namespace

std::span<const SettingRange<AppConfigProto>> AppConfigProto::Ranges() { return RANGES; }

std::vector<std::string> ValidateSettings(AppConfigProto& config) {
    std::vector<std::string> hints;
    const AppConfigProto defaults = AppConfigProto::CreateDefault();
    CheckRanges(config, defaults, AppConfigProto::Ranges(), hints);
    if (!IsLanguageCode(config.displayLang)) {
        // The hint quotes the rejected value, so it has to be built before the default overwrites
        // it.
        hints.push_back("displayLang " + QuotedSetting(config.displayLang) + " is no language code: using " +
                        QuotedSetting(defaults.displayLang));
        // The default is the system's language as GetDefaultLang finds it, not a fixed code.
        config.displayLang = defaults.displayLang;
    }
    // Pointers to members let one loop read the value, take the matching default and write it
    // back.
    for (std::string AppConfigProto::*host :
         {&AppConfigProto::storageHost, &AppConfigProto::fallbackStorageBucket, &AppConfigProto::regionalStorageHost}) {
        if (IsStorageAddress(config.*host)) continue;
        const char* name = host == &AppConfigProto::storageHost             ? "storageHost"
                           : host == &AppConfigProto::fallbackStorageBucket ? "fallbackStorageBucket"
                                                                            : "regionalStorageHost";
        hints.push_back(std::string(name) + " " + QuotedSetting(config.*host) + " is no https address: using " +
                        QuotedSetting(defaults.*host));
        config.*host = defaults.*host;
    }
    for (std::string AppConfigProto::*link : {&AppConfigProto::chatGroupUrl, &AppConfigProto::chatServerUrl}) {
        if (IsHttpsLink(config.*link)) continue;
        const char* name = link == &AppConfigProto::chatGroupUrl ? "chatGroupUrl" : "chatServerUrl";
        hints.push_back(std::string(name) + " " + QuotedSetting(config.*link) + " is no https address: using " +
                        QuotedSetting(defaults.*link));
        config.*link = defaults.*link;
    }
    return hints;
}

std::string AppConfigProto::GetDefaultLang() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is set and not empty decides, even if its language has no code
        // here: LC_ALL=C with LANG=ja_JP.UTF-8 gives "en".
        if (value != nullptr && *value != '\0') return GetDefaultLang(value);
    }
    return "en";
}

// Splits the locale into language and rest, both in lower case, then maps the language to a code
// of the interface. "ja_JP.UTF-8" gives language "ja" and rest "jp", and returns "ja"; "C" has no
// separator and ends at "en".
std::string AppConfigProto::GetDefaultLang(std::string_view locale) {
    auto lower = [](std::string_view text) {
        std::string out;
        for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return out;
    };
    std::size_t end = locale.find_first_of("_-.@");
    std::string language = lower(locale.substr(0, end));
    std::string rest = end == std::string_view::npos ? std::string() : lower(locale.substr(end + 1));
    // Cuts off encoding and modifier: "cn.utf-8" becomes "cn".
    rest = rest.substr(0, rest.find_first_of(".@"));

    auto hasTag = [&rest](std::initializer_list<std::string_view> tags) {
        for (std::string_view tag : tags) {
            // A tag must fill a whole leading part: "hant_hk" matches "hant", "hantx" does not.
            // With equality tested first, the index after a matching prefix stays inside the text.
            if (rest == tag || (rest.starts_with(tag) && (rest[tag.size()] == '_' || rest[tag.size()] == '-'))) {
                return true;
            }
        }
        return false;
    };
    if (language == "zh") {
        // Region or script tells simplified from traditional; plain zh stays generic.
        if (hasTag({"cn", "sg", "hans"})) return "zh-CN";
        // Only the first part after the language is compared, so "zh_Hant_CN" is traditional by
        // its script.
        if (hasTag({"tw", "hk", "mo", "hant"})) return "zh-TW";
        return "zh";
    }
    static constexpr std::pair<std::string_view, std::string_view> RENAMED[] = {
        {"be", "by"}, {"he", "iw"}, {"id", "in"}, {"sr", "sh"}, {"hr", "sh"}, {"bs", "sh"}, {"nb", "no"}, {"nn", "no"},
    };
    // These codes return at once, without a look at KEPT, where "by" is not listed. "hr_HR" gives
    // "sh".
    for (const auto& [from, to] : RENAMED) {
        if (language == from) return std::string(to);
    }
    static constexpr std::string_view KEPT[] = {
        "af", "ar", "eu", "bg", "ca", "cs", "da", "nl", "en", "et", "fo", "fi", "fr",
        "de", "el", "iw", "hu", "is", "in", "it", "ja", "ko", "lv", "lt", "no", "pl",
        "pt", "ro", "ru", "sh", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi",
    };
    for (std::string_view code : KEPT) {
        if (language == code) return language;
    }
    return "en";
}

}  // namespace Lumavell::Storage::Protos::Json::V1
