#pragma once
// The logged-in user as "ClAppUserLogin" answers. The application keeps the
// whole answer too (other members are the service's), this is what it reads.

#include <optional>
#include <string>

#include "storage/JsonMembers.h"

namespace Lumavell::Storage::Protos::Api {

struct UserProto {
    std::string name;
    std::optional<std::string> avatarUrl;

    JSONF_MEMBERS(UserProto, name, avatarUrl)

    bool operator==(const UserProto&) const = default;
};

}  // namespace Lumavell::Storage::Protos::Api
