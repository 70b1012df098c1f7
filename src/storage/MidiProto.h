#pragma once
// One MIDI arrangement of a song, as the service delivers it and the document
// store keeps it (collection "midis"). For a MIDI file of the player's own,
// _id is the file's full path and localFile is set.

#include <cstdint>
#include <optional>
#include <string>

#include "storage/AlbumProto.h"
#include "storage/JsonMembers.h"
#include "storage/PersonProto.h"
#include "storage/SongProto.h"

namespace Lumavell::Storage::Protos::Api {

struct MidiProto {
    std::optional<std::string> _id;
    std::optional<std::string> uploaderId;
    std::optional<std::string> uploaderName;
    std::optional<std::string> uploaderAvatarUrl;
    std::optional<std::string> name;  // title of the arrangement
    std::optional<std::string> desc;
    // Lower-case hexadecimal MD5 of the file's bytes: the key in every
    // service call and the file's name in the web cache.
    std::optional<std::string> hash;
    std::optional<std::string> coverUrl;
    std::optional<std::string> coverBlurUrl;
    std::optional<std::string> artistName;  // shown when no author record is known
    std::optional<std::string> artistUrl;
    std::optional<std::string> songId;  // nothing when the piece belongs to no song
    std::optional<std::string> authorId;
    std::optional<SongProto> song;  // nested in service results
    std::optional<AlbumProto> album;
    std::optional<PersonProto> author;
    std::optional<PersonProto> composer;
    std::optional<std::string> uploadedDate;
    std::optional<std::string> approvedDate;
    std::optional<std::string> status;  // review status, shown unchanged
    std::optional<std::string> sourceArtistName;
    std::optional<std::string> sourceAlbumName;  // names given by the uploader, for pieces of no song
    std::optional<std::string> sourceSongName;
    std::int32_t trialCount = 0;
    std::int32_t downloadCount = 0;
    std::int32_t loveCount = 0;
    std::int32_t voteCount = 0;
    std::int32_t voteSum = 0;  // +1 per up vote, -1 per down vote
    std::int32_t upCount = 0;
    std::int32_t downCount = 0;
    float avgScore = 0;
    float avgCombo = 0;
    float avgAccuracy = 0;
    std::int32_t passCount = 0;
    std::int32_t failCount = 0;
    std::int32_t sCount = 0;  // plays per grade
    std::int32_t aCount = 0;
    std::int32_t bCount = 0;
    std::int32_t cCount = 0;
    std::int32_t dCount = 0;
    std::int32_t fCount = 0;

    JSONF_MEMBERS(MidiProto, _id, uploaderId, uploaderName, uploaderAvatarUrl, name, desc, hash, coverUrl, coverBlurUrl,
                  artistName, artistUrl, songId, authorId, song, album, author, composer, uploadedDate, approvedDate,
                  status, sourceArtistName, sourceAlbumName, sourceSongName, trialCount, downloadCount, loveCount,
                  voteCount, voteSum, upCount, downCount, avgScore, avgCombo, avgAccuracy, passCount, failCount, sCount,
                  aCount, bCount, cCount, dCount, fCount)

    // Set only by the catalogue, for a file of the player's own found in the
    // data folder. It is in no member table, so no document or service answer
    // can set it: only a marked record makes ReadMidiBytes open the path in _id.
    bool localFile = false;

    bool operator==(const MidiProto&) const = default;
};

}  // namespace Lumavell::Storage::Protos::Api
