#pragma once
// Times as the service writes them in records: "2026-12-24T12:00:00.000Z".

#include <string>

#include "server/store/ServiceStore.h"

namespace Lumavell::Server {

std::string IsoTime(UnixMs time);

}  // namespace Lumavell::Server
