#pragma once
// What the song browser reads from the song catalogue: albums, their songs,
// a song's arrangements, the next and a random arrangement, search, the bytes of an arrangement and the import
// of a file of the player's own. The browser sees only these plain records,
// so it can be driven by a small in-memory catalogue in tests.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Lumavell::Levels::SongSelect {

struct CatalogueAlbum {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> abbr;
    std::optional<std::string> date;  // as stored: "2021-03-04" or with a time
    std::string coverUrl;             // empty when there is none
};

struct CatalogueSong {
    std::string id;
    std::string albumId;
    std::optional<std::string> name;
    std::int32_t track = 0;
    std::optional<std::string> composerName;
};

struct CatalogueMidi {
    std::string id;
    std::string songId;
    std::optional<std::string> name;
    std::optional<std::string> artistName;
    // The album and song names the piece carries (what a play of it shows).
    std::optional<std::string> sourceAlbumName;
    std::optional<std::string> sourceSongName;
};

// What the detail page shows of an arrangement beyond its list row; the
// numbers as the service last counted them.
struct CatalogueMidiDetail {
    std::optional<std::string> authorName;  // of the author record, when there is one
    std::optional<std::string> coverUrl;
    std::optional<std::string> coverBlurUrl;
    std::optional<std::string> status;
    std::optional<std::string> desc;
    double trialCount = 0;
    double downloadCount = 0;
    double voteSum = 0;
    double loveCount = 0;
    double avgScore = 0;
    double avgCombo = 0;
    double avgAccuracy = 0;
    // A file of the player's own: its id is a path, and it has no web page.
    bool localFile = false;
};

struct CatalogueHits {
    std::vector<CatalogueAlbum> albums;
    std::vector<CatalogueSong> songs;
    std::vector<CatalogueMidi> midis;
};

class SongCatalogue {
public:
    virtual ~SongCatalogue() = default;
    // Albums by date, songs by track, arrangements by name.
    virtual std::vector<CatalogueAlbum> QueryAllAlbums() const = 0;
    virtual std::vector<CatalogueSong> QuerySongsByAlbumId(std::string_view albumId) const = 0;
    virtual std::vector<CatalogueMidi> QueryMidisBySongId(std::string_view songId) const = 0;
    virtual std::optional<CatalogueAlbum> QueryAlbumById(std::string_view albumId) const = 0;
    virtual std::optional<CatalogueSong> QuerySongById(std::string_view songId) const = 0;
    virtual std::optional<CatalogueMidi> QueryMidiById(std::string_view midiId) const = 0;
    // Nothing for an unknown id, or a catalogue that keeps no more than the rows.
    virtual std::optional<CatalogueMidiDetail> QueryMidiDetailById(std::string_view midiId) const {
        return std::nullopt;
    }
    // The arrangement after midiId in browsing order (albums, their songs,
    // their arrangements), wrapping to the first; the first for an unknown
    // id; none for an empty catalogue.
    virtual std::optional<CatalogueMidi> QueryNextMidiById(std::string_view midiId) const = 0;
    // A uniformly chosen arrangement; none for an empty catalogue.
    virtual std::optional<CatalogueMidi> QueryRandomMidi() = 0;
    // Names holding every word of the query; an empty query finds nothing.
    virtual CatalogueHits Search(std::string_view query) const = 0;
    // Throws std::runtime_error naming the arrangement when it cannot be read.
    virtual std::vector<std::uint8_t> ReadMidiBytes(std::string_view midiId) const = 0;
    // Stores a file of the player's own and reloads; the stored path is its
    // arrangement's id. Throws with a text for the player when refused.
    virtual std::filesystem::path ImportMidiFile(std::string_view fileName, std::span<const std::byte> bytes) = 0;
    // Reads again what downloads added to the document store (a piece from
    // the MIDI directory); nothing for a catalogue that keeps no store.
    virtual void LoadMidis() {}
    // The album and song under which the player's own files are listed.
    virtual std::string LocalMidiAlbumId() const = 0;
    virtual std::string LocalMidiSongId() const = 0;
};

}  // namespace Lumavell::Levels::SongSelect
