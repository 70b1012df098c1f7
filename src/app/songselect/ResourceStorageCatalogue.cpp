/*
 * Adapts the resource storage's records to the plain catalogue types that song selection works
 * with. Queries go to `res_`, and the records found pass through one converter each for albums,
 * songs and MIDIs, which copies fields and fills gaps by further lookups. An absent id becomes an
 * empty string, and a single record that is not found becomes an empty optional. Reading a MIDI's
 * bytes throws instead, and importing is handed straight to the storage.
 */
#include "app/songselect/ResourceStorageCatalogue.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Lumavell::Levels::SongSelect {

using namespace Storage::Protos::Api;

namespace {

// True for an absent, empty or whitespace-only text; `all_of` holds for an empty range. The
// `unsigned char` parameter is needed because `isspace` is undefined for negative values, which
// bytes above 0x7F can have as plain `char`.
bool Blank(const std::optional<std::string>& s) {
    return !s || std::all_of(s->begin(), s->end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

CatalogueAlbum ResourceStorageCatalogue::Album(const AlbumProto& album) const {
    CatalogueAlbum a;
    a.id = album._id.value_or("");
    a.name = album.name;
    a.abbr = album.abbr;
    a.date = album.date;
    // The album's own address wins unless it is blank; then the storage is asked by id, which is
    // why `a.id` is set first. If neither has one, the field keeps its initial value.
    if (!Blank(album.coverUrl)) a.coverUrl = *album.coverUrl;
    else if (auto url = res_.QueryCoverUrlById(a.id)) a.coverUrl = *url;
    return a;
}

// Resolves the composer's id to a name with one more lookup for each song converted. Without an
// id, or with one that matches no person, the name keeps its initial value.
CatalogueSong ResourceStorageCatalogue::Song(const SongProto& song) const {
    CatalogueSong s;
    s.id = song._id.value_or("");
    s.albumId = song.albumId.value_or("");
    s.name = song.name;
    s.track = song.track;
    if (song.composerId) {
        if (auto person = res_.QueryPersonById(*song.composerId)) s.composerName = person->name;
    }
    return s;
}

// Copies fields only and does not use `res_`, so converting a long list of MIDIs costs no extra
// lookups.
CatalogueMidi ResourceStorageCatalogue::Midi(const MidiProto& midi) {
    CatalogueMidi m;
    m.id = midi._id.value_or("");
    m.songId = midi.songId.value_or("");
    m.name = midi.name;
    m.artistName = midi.artistName;
    m.sourceAlbumName = midi.sourceAlbumName;
    m.sourceSongName = midi.sourceSongName;
    return m;
}

std::vector<CatalogueAlbum> ResourceStorageCatalogue::QueryAllAlbums() const {
    std::vector<CatalogueAlbum> out;
    // The results keep the storage's order. Each entry is dereferenced without a test, so the
    // storage must not return null ones.
    for (const auto& album : res_.QueryAllAlbums()) out.push_back(Album(*album));
    return out;
}

std::vector<CatalogueSong> ResourceStorageCatalogue::QuerySongsByAlbumId(std::string_view albumId) const {
    std::vector<CatalogueSong> out;
    for (const auto& song : res_.QuerySongsByAlbumId(albumId)) out.push_back(Song(*song));
    return out;
}

std::vector<CatalogueMidi> ResourceStorageCatalogue::QueryMidisBySongId(std::string_view songId) const {
    std::vector<CatalogueMidi> out;
    for (const auto& midi : res_.QueryMidisBySongId(songId)) out.push_back(Midi(*midi));
    return out;
}

std::optional<CatalogueAlbum> ResourceStorageCatalogue::QueryAlbumById(std::string_view albumId) const {
    if (auto album = res_.QueryAlbumById(albumId)) return Album(*album);
    return std::nullopt;
}

std::optional<CatalogueSong> ResourceStorageCatalogue::QuerySongById(std::string_view songId) const {
    if (auto song = res_.QuerySongById(songId)) return Song(*song);
    return std::nullopt;
}

std::optional<CatalogueMidi> ResourceStorageCatalogue::QueryMidiById(std::string_view midiId) const {
    if (auto midi = res_.QueryMidiById(midiId)) return Midi(*midi);
    return std::nullopt;
}

// Holds what the short MIDI form leaves out, so that lists need not pay for it. The author's name
// takes a second lookup, and an author who is not found does not make the whole query fail: the
// other fields are still returned.
std::optional<CatalogueMidiDetail> ResourceStorageCatalogue::QueryMidiDetailById(std::string_view midiId) const {
    const auto midi = res_.QueryMidiById(midiId);
    if (!midi) return std::nullopt;
    CatalogueMidiDetail d;
    if (midi->authorId) {
        if (auto person = res_.QueryPersonById(*midi->authorId)) d.authorName = person->name;
    }
    d.coverUrl = midi->coverUrl;
    d.coverBlurUrl = midi->coverBlurUrl;
    d.status = midi->status;
    d.desc = midi->desc;
    d.trialCount = midi->trialCount;
    d.downloadCount = midi->downloadCount;
    d.voteSum = midi->voteSum;
    d.loveCount = midi->loveCount;
    d.avgScore = midi->avgScore;
    d.avgCombo = midi->avgCombo;
    d.avgAccuracy = midi->avgAccuracy;
    d.localFile = midi->localFile;
    return d;
}

// Which MIDI comes next is the storage's decision; an empty result means that it named none.
std::optional<CatalogueMidi> ResourceStorageCatalogue::QueryNextMidiById(std::string_view midiId) const {
    if (auto midi = res_.QueryNextMidiById(midiId)) return Midi(*midi);
    return std::nullopt;
}

std::optional<CatalogueMidi> ResourceStorageCatalogue::QueryRandomMidi() {
    if (auto midi = res_.QueryRandomMidi()) return Midi(*midi);
    return std::nullopt;
}

CatalogueHits ResourceStorageCatalogue::Search(std::string_view query) const {
    const Storage::CatalogueSearchResult found = res_.Search(query);
    CatalogueHits hits;
    // A keystroke shows what fits on a few screens; the rest is one more word away.
    constexpr std::size_t MAX_HITS = 500;
    // The limit applies to each kind separately, so a search gives at most 1500 hits. Only the
    // hits kept are converted: of 1200 matching songs, 500 are, which also bounds the composer
    // lookups. The hits kept are the first ones in the storage's order.
    for (std::size_t i = 0; i < std::min(found.AlbumCount(), MAX_HITS); ++i)
        hits.albums.push_back(Album(*found.Album(i)));
    for (std::size_t i = 0; i < std::min(found.SongCount(), MAX_HITS); ++i) hits.songs.push_back(Song(*found.Song(i)));
    for (std::size_t i = 0; i < std::min(found.MidiCount(), MAX_HITS); ++i) hits.midis.push_back(Midi(*found.Midi(i)));
    return hits;
}

std::vector<std::uint8_t> ResourceStorageCatalogue::ReadMidiBytes(std::string_view midiId) const {
    auto midi = res_.QueryMidiById(midiId);
    // Throws rather than returning an empty vector, which a caller could take for an empty file.
    if (!midi) throw std::runtime_error("the MIDI " + std::string(midiId) + " is not in the catalogue");
    return res_.ReadMidiBytes(*midi);
}

std::filesystem::path ResourceStorageCatalogue::ImportMidiFile(std::string_view fileName,
                                                               std::span<const std::byte> bytes) {
    // The name and the bytes go on unchanged, and the path returned is the one the storage
    // reports.
    return res_.ImportMidiFile(fileName, bytes);
}

}  // namespace Lumavell::Levels::SongSelect
