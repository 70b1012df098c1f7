#pragma once
// The service's web site: https on the host and port of its wss:// address
// (the site and the connection share one front), and the pages under it
// the game links to.

#include <optional>
#include <string>
#include <string_view>

#include "storage/AppConfigProto.h"

namespace Lumavell::Levels {

// "https://host[:port]" of a wss:// address (the port only when it is not
// the default); nothing when the address is not one.
std::optional<std::string> ServiceSiteAddress(std::string_view serviceUrl);

// The service address the settings choose: the main one, or with
// networkEndpoint 1 the regional one.
const std::string& ChosenServiceUrl(const Storage::Protos::Json::V1::AppConfigProto& config);

// The site's address followed by `path` ("/register").
std::optional<std::string> ServiceSitePage(std::string_view serviceUrl, std::string_view path);

}  // namespace Lumavell::Levels
