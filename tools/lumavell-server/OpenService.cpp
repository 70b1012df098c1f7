/*
 * Opens the store once and builds the command handler and the site over that same store. The
 * returned Service declares the store first, so its own reference is released last, after those of
 * the other two.
 */
#include "OpenService.h"

#include "server/commands/ServiceCommands.h"
#include "server/commands/ServiceSite.h"
#include "server/store/ServiceStore.h"

namespace Lumavell::Server::Tool {

Service OpenService(const ServiceOptions& options) {
    std::shared_ptr<ServiceStore> store = OpenServiceStore(options.db);
    ServiceCommandOptions commands;
    commands.publicBaseUrl = options.publicUrl;
    commands.bundlePath = options.bundlePath.string();
    commands.bundleAdmins = options.bundleAdmins;
    ServiceSiteOptions site;
    site.coversFolder = options.coversFolder;
    return {store, std::make_shared<ServiceCommands>(*store, commands), std::make_shared<ServiceSite>(*store, site)};
}

}  // namespace Lumavell::Server::Tool
