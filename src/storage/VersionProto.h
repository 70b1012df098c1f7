#pragma once
// The builds the service offers, as "ClAppCheckVersion" answers: per
// channel a dotted version text whose last component is the build number,
// and the page to download it from.

#include <string>

#include "storage/JsonMembers.h"

namespace Lumavell::Storage::Protos::Api {

struct VersionProto {
    std::string androidVersion;
    std::string androidBetaVersion;
    std::string androidAlphaVersion;
    std::string iosVersion;
    std::string iosBetaVersion;
    std::string androidUrl;
    std::string androidBetaUrl;
    std::string androidAlphaUrl;
    std::string iosUrl;
    std::string iosBetaUrl;

    JSONF_MEMBERS(VersionProto, androidVersion, androidBetaVersion, androidAlphaVersion, iosVersion, iosBetaVersion,
                  androidUrl, androidBetaUrl, androidAlphaUrl, iosUrl, iosBetaUrl)

    bool operator==(const VersionProto&) const = default;
};

}  // namespace Lumavell::Storage::Protos::Api
