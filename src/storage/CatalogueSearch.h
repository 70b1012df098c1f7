#pragma once
// Search as you type over the catalogue's names. The names are folded once
// (case, and the capitals of the Latin, Greek and Cyrillic letters) into one
// text per kind, with a small signature of each name's letters and letter
// pairs, so a keystroke tests 16 bytes per record and reads only the names
// that may match; typing on refines the previous result instead.
//
//   CatalogueSearch search;
//   search.Build(albums, songs, midis, albumOrder, songOrder, midiOrder);
//   CatalogueSearchResult hits = search.Find("clair lune");
//   hits = search.Find("clair lunes", &hits);  // the next keystroke
//   for (std::size_t i = 0; i < hits.MidiCount(); ++i) Show(*hits.Midi(i));
//
// A record matches when its name holds every blank-separated word of the
// query. A result shares the records it lists, so it stays valid (and
// unchanged) after the catalogue is rebuilt.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/AlbumProto.h"
#include "storage/MidiProto.h"
#include "storage/SongProto.h"

namespace Lumavell::Storage {

using AlbumPtr = std::shared_ptr<const Protos::Api::AlbumProto>;
using SongPtr = std::shared_ptr<const Protos::Api::SongProto>;
using MidiPtr = std::shared_ptr<const Protos::Api::MidiProto>;

// Lower-cases the capitals of ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic; control characters become blanks; malformed bytes stay as they are.
std::string FoldForSearch(std::string_view text);

struct CatalogueSearchIndex;

class CatalogueSearchResult {
public:
    std::size_t AlbumCount() const { return albumHits_.size(); }
    std::size_t SongCount() const { return songHits_.size(); }
    std::size_t MidiCount() const { return midiHits_.size(); }
    bool Empty() const { return albumHits_.empty() && songHits_.empty() && midiHits_.empty(); }
    // i must be below the count.
    const AlbumPtr& Album(std::size_t i) const;
    const SongPtr& Song(std::size_t i) const;
    const MidiPtr& Midi(std::size_t i) const;
    std::vector<AlbumPtr> Albums() const;
    std::vector<SongPtr> Songs() const;
    std::vector<MidiPtr> Midis() const;

private:
    friend class CatalogueSearch;
    std::shared_ptr<const CatalogueSearchIndex> index_;
    std::string query_;  // folded
    // Positions in the index's search order.
    std::vector<std::uint32_t> albumHits_, songHits_, midiHits_;
};

class CatalogueSearch {
public:
    CatalogueSearch();
    // The records and, for each kind, the list positions in the order results
    // are given.
    void Build(std::vector<AlbumPtr> albums, std::vector<SongPtr> songs, std::vector<MidiPtr> midis);
    // With the previous result of this index, a query that extends its query
    // filters its hits only.
    CatalogueSearchResult Find(std::string_view query, const CatalogueSearchResult* previous = nullptr) const;

private:
    std::shared_ptr<const CatalogueSearchIndex> index_;
};

}  // namespace Lumavell::Storage
