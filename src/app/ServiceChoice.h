#pragma once
// Which service the game connects to and which certificates vouch for it:
// `--service URL` first, then the LUMAVELL_SERVICE variable, then the
// settings (networkEndpoint 0 picks serviceUrl, any other value
// regionalServiceUrl); the CA file from `--service-ca`, else the setting.

#include <filesystem>
#include <optional>
#include <string>

#include "net/ServiceEndpoint.h"
#include "storage/AppConfigProto.h"

namespace Lumavell::Levels {

// What the command line said.
struct ServiceOverrides {
    std::optional<std::string> url;     // --service
    std::optional<std::string> caFile;  // --service-ca
};

struct ServiceChoice {
    Net::ServiceEndpoint endpoint;
    std::filesystem::path caFile;  // empty: the system's trusted certificates
};

inline constexpr const char* SERVICE_VARIABLE = "LUMAVELL_SERVICE";

// `environment` is LUMAVELL_SERVICE's value (null when unset or to ignore
// it). Throws Net::NetError naming the option, variable or setting whose
// address is bad.
ServiceChoice ChooseService(const Storage::Protos::Json::V1::AppConfigProto& config, const ServiceOverrides& overrides,
                            const char* environment);

}  // namespace Lumavell::Levels
