#include "app/toolbar/HttpsLinkOpener.h"

#include <string>

#include "storage/LinkAddress.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::Toolbar {

bool OpenHttpsLink(const UrlOpener& open, std::string_view url, std::string_view what) {
    if (!Storage::IsHttpsLink(url)) {
        // The address itself stays out of the log: it may be anything the service sent.
        Systemf::Log::Warning("The " + std::string(what) + " is not opened: it is no https address");
        return false;
    }
    return open && open(url);
}

}  // namespace Lumavell::Levels::Toolbar
