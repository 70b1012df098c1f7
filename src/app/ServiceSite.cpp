/*
 * Rebuilds web addresses from the parsed service address. One that does not parse gives no value
 * instead of an exception, and ServiceSitePage passes that on.
 */
#include "app/ServiceSite.h"

#include <exception>

#include "net/ServiceEndpoint.h"

namespace Lumavell::Levels {

std::optional<std::string> ServiceSiteAddress(std::string_view serviceUrl) {
    Net::ServiceEndpoint endpoint;
    try {
        endpoint = Net::ParseServiceUrl(serviceUrl, "The service address");
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A colon inside the host means an IPv6 address, which a URL needs in brackets, so ::1 becomes
    // [::1] and the port's colon stays distinct.
    const std::string host = endpoint.host.find(':') != std::string::npos ? "[" + endpoint.host + "]" : endpoint.host;
    std::string url = "https://" + host;
    if (endpoint.port != Net::ServiceEndpoint::defaultPort) url += ":" + std::to_string(endpoint.port);
    return url;
}

const std::string& ChosenServiceUrl(const Storage::Protos::Json::V1::AppConfigProto& config) {
    return config.networkEndpoint == 1 ? config.regionalServiceUrl : config.serviceUrl;
}

std::optional<std::string> ServiceSitePage(std::string_view serviceUrl, std::string_view path) {
    std::optional<std::string> site = ServiceSiteAddress(serviceUrl);
    // Appended unchanged, so path must bring its own leading slash.
    if (site) *site += path;
    return site;
}

}  // namespace Lumavell::Levels
