/*
 * Groups five record lists into one JSON object, each list under its own member; the records stand
 * side by side and are not nested in one another.
 */
#pragma once
// A whole catalogue delivered at once.

#include <vector>

#include "storage/AlbumProto.h"
#include "storage/JsonMembers.h"
#include "storage/MidiProto.h"
#include "storage/PersonProto.h"
#include "storage/SongProto.h"
#include "storage/TranslationProto.h"

namespace Lumavell::Storage::Protos::Api {

struct MidiBundleProto {
    std::vector<MidiProto> midis;
    std::vector<AlbumProto> albums;
    std::vector<SongProto> songs;
    std::vector<PersonProto> persons;
    std::vector<TranslationProto> translations;

    // Keep this list in step with the fields above.
    JSONF_MEMBERS(MidiBundleProto, midis, albums, songs, persons, translations)
};

}  // namespace Lumavell::Storage::Protos::Api
