#pragma once
// Search as you type over the catalogue's names. The names are folded once
// (case, and the capitals of the Latin, Greek and Cyrillic letters) into one
// text per kind, so a keystroke costs a substring scan of that text and no
// allocation per record.
//
//   CatalogueSearch search;
//   search.Build(albums, songs, midis);       // in the order results are wanted
//   CatalogueSearchResult hits = search.Find("clair lune");
//
// A record matches when its name holds every blank-separated word of the
// query. The records are shared, so results stay valid after a rebuild.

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

struct CatalogueSearchResult {
    std::vector<std::shared_ptr<const Protos::Api::AlbumProto>> albums;
    std::vector<std::shared_ptr<const Protos::Api::SongProto>> songs;
    std::vector<std::shared_ptr<const Protos::Api::MidiProto>> midis;

    bool empty() const { return albums.empty() && songs.empty() && midis.empty(); }
};

// Lower-cases the capitals of ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic; control characters become blanks; malformed bytes stay as they are.
std::string FoldForSearch(std::string_view text);

class CatalogueSearch {
public:
    void Build(const std::vector<std::shared_ptr<const Protos::Api::AlbumProto>>& albums,
               const std::vector<std::shared_ptr<const Protos::Api::SongProto>>& songs,
               const std::vector<std::shared_ptr<const Protos::Api::MidiProto>>& midis);
    CatalogueSearchResult Find(std::string_view query) const;

private:
    // The folded names of one kind, each followed by '\n', and where each starts.
    struct Names {
        std::string text;
        std::vector<std::uint32_t> starts;
        void Add(const std::optional<std::string>& name);
        // Indices of the names holding every word, in order.
        void Match(const std::vector<std::string>& words, std::vector<std::uint32_t>& out) const;
    };

    Names albumNames_, songNames_, midiNames_;
    std::vector<std::shared_ptr<const Protos::Api::AlbumProto>> albums_;
    std::vector<std::shared_ptr<const Protos::Api::SongProto>> songs_;
    std::vector<std::shared_ptr<const Protos::Api::MidiProto>> midis_;
};

}  // namespace Lumavell::Storage
