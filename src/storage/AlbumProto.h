#pragma once
// A catalogue album, as the service delivers it and the document store keeps
// it (collection "albums", file name = _id).

#include <optional>
#include <string>

#include "storage/JsonMembers.h"

namespace Lumavell::Storage::Protos::Api {

struct AlbumProto {
    std::optional<std::string> _id;
    std::optional<std::string> name;
    std::optional<std::string> abbr;  // short name
    // Release date and time as text; the catalogue sorts albums by it.
    std::optional<std::string> date;
    std::optional<std::string> coverPath;
    std::optional<std::string> coverBlurPath;
    std::optional<std::string> coverUrl;
    std::optional<std::string> coverBlurUrl;  // blurred cover behind the album's pages

    JSONF_MEMBERS(AlbumProto, _id, name, abbr, date, coverPath, coverBlurPath, coverUrl, coverBlurUrl)

    bool operator==(const AlbumProto&) const = default;
};

}  // namespace Lumavell::Storage::Protos::Api
