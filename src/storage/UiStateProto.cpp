#include "storage/UiStateProto.h"

namespace Lumavell::Storage::Protos::Json::V1 {

namespace {

// Far beyond the longest list, so only a damaged value is caught.
constexpr double MAX_SCROLL = 1e7;
constexpr SettingRange<UiStateProto> RANGES[] = {
    {"albumSelectScrollViewPositionY", &UiStateProto::albumSelectScrollViewPositionY, -MAX_SCROLL, MAX_SCROLL},
    {"songSelectScrollViewPositionY", &UiStateProto::songSelectScrollViewPositionY, -MAX_SCROLL, MAX_SCROLL},
};

// A MIDI of the player's own is remembered by its path.
constexpr std::size_t MAX_ID_LENGTH = 4096;

}  // namespace

std::span<const SettingRange<UiStateProto>> UiStateProto::Ranges() { return RANGES; }

std::vector<std::string> ValidateSettings(UiStateProto& state) {
    std::vector<std::string> hints;
    CheckRanges(state, UiStateProto::CreateDefault(), UiStateProto::Ranges(), hints);
    const std::pair<const char*, std::optional<std::string>*> ids[] = {
        {"selectedAlbumId", &state.selectedAlbumId},
        {"selectedSongId", &state.selectedSongId},
        {"selectedMidiId", &state.selectedMidiId},
    };
    for (const auto& [name, id] : ids) {
        if (!id->has_value() || (*id)->size() <= MAX_ID_LENGTH) continue;
        hints.push_back(std::string(name) + " " + QuotedSetting(**id) + " is too long for an id: forgotten");
        id->reset();
    }
    return hints;
}

}  // namespace Lumavell::Storage::Protos::Json::V1
