#pragma once
// An author or composer (collection "persons").

#include <optional>
#include <string>

#include "storage/JsonMembers.h"

namespace Lumavell::Storage::Protos::Api {

struct PersonProto {
    std::optional<std::string> _id;
    std::optional<std::string> name;

    JSONF_MEMBERS(PersonProto, _id, name)

    bool operator==(const PersonProto&) const = default;
};

}  // namespace Lumavell::Storage::Protos::Api
