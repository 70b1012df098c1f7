#pragma once
// What the song browser last showed, saved under "V1_UI_STATE".

#include <optional>
#include <string>

#include "storage/JsonMembers.h"

namespace Lumavell::Storage::Protos::Json::V1 {

struct UiStateProto {
    float albumSelectScrollViewPositionY = 0;
    std::optional<std::string> selectedAlbumId;  // nothing: no album selected yet
    float songSelectScrollViewPositionY = 0;
    std::optional<std::string> selectedSongId;
    std::optional<std::string> selectedMidiId;

    JSONF_MEMBERS(UiStateProto, albumSelectScrollViewPositionY, selectedAlbumId, songSelectScrollViewPositionY,
                  selectedSongId, selectedMidiId)

    static UiStateProto CreateDefault() { return {}; }
};

}  // namespace Lumavell::Storage::Protos::Json::V1
