#pragma once
// What the song browser last showed, saved under "V1_UI_STATE".

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "storage/JsonMembers.h"
#include "storage/SettingRanges.h"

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

    static std::span<const SettingRange<UiStateProto>> Ranges();
};

// Scroll positions no list can reach go back to the top, ids too long to be
// ids are forgotten; one hint for each.
std::vector<std::string> ValidateSettings(UiStateProto& state);

}  // namespace Lumavell::Storage::Protos::Json::V1
