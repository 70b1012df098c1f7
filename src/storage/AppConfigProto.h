#pragma once
// Application settings, saved under "V1_APP_CONFIG".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/JsonMembers.h"
#include "storage/SettingRanges.h"

namespace Lumavell::Storage::Protos::Json::V1 {

struct AppConfigProto {
    // Fields start at zero; CreateDefault gives the settings of a fresh
    // installation (what the settings store fills stored text onto).
    std::string displayLang;
    bool translateUserGeneratedContent = false;
    float synthVolume = 0;  // decibels
    std::int32_t synthMaxVoices = 0;
    std::int32_t sampleRateDownscale = 0;  // output rate = start-up rate >> this
    std::int32_t audioBufferUpscale = 0;   // buffer length = start-up length << this
    std::int32_t networkEndpoint = 0;      // 0 primary, 1 regional (Asia)
    // The SoundFont synthesizer's sound model (Dozud::V3::Sf2Quality): 0 the
    // cheap model the game was built on, 1 the standard SoundFont model.
    std::int32_t synthQuality = 0;
    // The service's two addresses (wss://host:port/websocket), chosen by
    // networkEndpoint, and the CA file that vouches for a self-hosted
    // service's certificate (empty: the system's trusted certificates).
    // `--service`, LUMAVELL_SERVICE and `--service-ca` override them.
    std::string serviceUrl;
    std::string regionalServiceUrl;
    std::string serviceCaFile;
    // The web cache's size limit in MiB: beyond it the least recently used
    // downloads are removed.
    std::int32_t webCacheSizeMiB = 0;
    // Where covers and MIDI files are stored, as scheme and host (the bucket
    // with its path); downloads from the first two go to the regional host
    // when networkEndpoint is 1.
    std::string storageHost;
    std::string fallbackStorageBucket;
    std::string regionalStorageHost;
    // The players' chat links the tool bar's social pop-up opens: a group
    // invitation on a messenger and an invitation to a chat server (https only).
    std::string chatGroupUrl;
    std::string chatServerUrl;

    JSONF_MEMBERS(AppConfigProto, displayLang, translateUserGeneratedContent, synthVolume, synthMaxVoices,
                  sampleRateDownscale, audioBufferUpscale, networkEndpoint, synthQuality, serviceUrl,
                  regionalServiceUrl, serviceCaFile, webCacheSizeMiB, storageHost, fallbackStorageBucket,
                  regionalStorageHost, chatGroupUrl, chatServerUrl)

    // A lumavell-server on this machine, on its default port.
    static constexpr const char* DEFAULT_SERVICE_URL = "wss://localhost:8443/websocket";

    static AppConfigProto CreateDefault();

    // The interface language code for the system's language: the locale of
    // LC_ALL, LC_MESSAGES or LANG, in that order.
    static std::string GetDefaultLang();
    // The same for a locale name such as "ja_JP.UTF-8" or "zh-Hant"; "en"
    // for any language without a code.
    static std::string GetDefaultLang(std::string_view locale);

    // The ranges of the numeric members, for the checks and the settings pages.
    static std::span<const SettingRange<AppConfigProto>> Ranges();
};

// Puts every member that cannot be used back to its default (a volume that
// would overdrive the output, a voice count that exhausts memory, a language
// code that is no code, a storage host or chat link that is no https address)
// and returns
// one hint for each.
std::vector<std::string> ValidateSettings(AppConfigProto& config);

}  // namespace Lumavell::Storage::Protos::Json::V1
