#pragma once
// A catalogue song: one piece of an album, with one or more MIDI
// arrangements (collection "songs").

#include <cstdint>
#include <optional>
#include <string>

#include "storage/JsonMembers.h"

namespace Lumavell::Storage::Protos::Api {

struct SongProto {
    std::optional<std::string> _id;
    std::optional<std::string> albumId;     // _id of its album
    std::optional<std::string> composerId;  // _id of a person
    std::optional<std::string> name;
    std::int32_t track = 0;  // position in the album

    JSONF_MEMBERS(SongProto, _id, albumId, composerId, name, track)

    bool operator==(const SongProto&) const = default;
};

}  // namespace Lumavell::Storage::Protos::Api
