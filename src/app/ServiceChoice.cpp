/*
 * Only the address that wins is parsed, so a bad one in a lower-ranked source raises no error
 * while a higher one is given. The CA file is chosen independently of the address.
 */
#include "app/ServiceChoice.h"

namespace Lumavell::Levels {

ServiceChoice ChooseService(const Storage::Protos::Json::V1::AppConfigProto& config, const ServiceOverrides& overrides,
                            const char* environment) {
    ServiceChoice choice;
    // An option given as empty text still counts as given; an empty variable falls through.
    if (overrides.url) {
        choice.endpoint = Net::ParseServiceUrl(*overrides.url, "--service");
    } else if (environment != nullptr && *environment != '\0') {
        choice.endpoint = Net::ParseServiceUrl(environment, SERVICE_VARIABLE);
    } else if (config.networkEndpoint == 0) {
        choice.endpoint = Net::ParseServiceUrl(config.serviceUrl, "The setting serviceUrl");
    } else {
        choice.endpoint = Net::ParseServiceUrl(config.regionalServiceUrl, "The setting regionalServiceUrl");
    }
    choice.caFile = overrides.caFile ? *overrides.caFile : config.serviceCaFile;
    return choice;
}

}  // namespace Lumavell::Levels
