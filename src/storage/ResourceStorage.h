#pragma once
// The song catalogue in memory: albums, songs, MIDI arrangements and persons,
// built from the bundle unpacked into the data folder, the document store
// ("Db/") and the player's own MIDI files (data folder, "*.mid"), plus the
// list of display languages.
//
//   ResourceStorage catalogue(env);      // env: data folder and platform hooks
//   catalogue.DecompressMidiBundle();    // once per bundle id; never throws
//   catalogue.Init();                    // LoadMidis, then LoadLangOptions
//   for (const AlbumPtr& album : catalogue.QueryAllAlbums())            // by date
//       for (const SongPtr& song : catalogue.QuerySongsByAlbumId(*album->_id))   // by track
//           for (const MidiPtr& midi : catalogue.QueryMidisBySongId(*song->_id)) // by name
//               std::vector<std::uint8_t> bytes = catalogue.ReadMidiBytes(*midi);
//   CatalogueSearchResult hits = catalogue.Search("clair");
//   std::filesystem::path own = catalogue.ImportMidiFile("song.mid", bytes);  // MidiImportError
//
// Records are shared and immutable: a query result stays valid (and
// unchanged) after LoadMidis replaced the lists, so a page may keep what it
// shows. Lookups by id answer null when nothing matches; next and random on an
// empty catalogue answer null.
//
// Damaged data never stops the catalogue: a document that does not read as
// its record, or an album whose date is no date, is logged and left out; a
// bundle that does not unpack is logged with a hint, its id is not recorded
// (the next start tries again) and the catalogue shows what is installed.
//
// ReadMidiBytes opens only paths the data earned: a file of the player's own
// (marked by the catalogue, directly in the data folder, ending in ".mid"),
// or WebCache/<hash> for a hash of 32 lower-case hexadecimal digits.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/AlbumProto.h"
#include "storage/CatalogueIndex.h"
#include "storage/CatalogueSearch.h"
#include "storage/LangOptionProto.h"
#include "storage/LocalDb.h"
#include "storage/MidiProto.h"
#include "storage/PersonProto.h"
#include "storage/SongProto.h"

namespace Lumavell::Storage {

using PersonPtr = std::shared_ptr<const Protos::Api::PersonProto>;

// What the catalogue needs from the platform. Storage sits below the engine,
// so the application passes its resources, preference store and translation
// in; unset hooks act as if there were nothing (no bundle, no preferences,
// texts untranslated, no language list).
struct CatalogueEnvironment {
    std::filesystem::path dataDirectory;
    // The bytes of the resource "MidiBundle"; throws when it cannot be read.
    std::function<std::vector<std::uint8_t>()> readBundle;
    // The text of the resource "LangOptionList"; throws when it cannot be read.
    std::function<std::string()> readLangOptionList;
    std::function<std::optional<std::string>(const std::string& key)> getPreference;
    std::function<void(const std::string& key, const std::string& value)> setPreference;
    std::function<void(const std::string& key)> deletePreference;
    // The user-interface translation of a text in a namespace ("ui.app").
    std::function<std::string(const std::string& text, const std::string& ns)> translate;
    // The id of the bundle this build ships (a build setting); tests give their own.
    std::string bundleId;
};

class ResourceStorage {
public:
    static constexpr std::string_view LANG_OPTION_LIST_FILE_PATH = "LangOptionList";
    static constexpr std::string_view BUNDLE_RESOURCE = "MidiBundle";
    static constexpr std::string_view BUNDLE_ID_KEY = "installedMidiBundleId";
    static constexpr std::string_view WEB_CACHE_FOLDER = "WebCache";
    static constexpr std::string_view UI_NAMESPACE = "ui.app";
    // The id of the bundle built with this program (LUMAVELL_MIDI_BUNDLE_ID,
    // by default derived from the bundle's content).
    static const std::string BUNDLE_ID;

    // An empty env.bundleId stands for BUNDLE_ID. Opens the document store
    // below env.dataDirectory (creating its folders).
    explicit ResourceStorage(CatalogueEnvironment env);

    // Unpacks the bundle into the data folder unless its id is the one
    // recorded as installed. True when the installed bundle is this one.
    // Failures are logged (with a hint) and answered with false.
    bool DecompressMidiBundle();
    // LoadMidis, then LoadLangOptions.
    void Init();
    // Rebuilds albums, songs, persons and MIDIs from the document store and
    // the player's own files. Call after a download or an import.
    void LoadMidis();
    // Forgets the installed bundle, unpacks it again and reloads; documents
    // added by downloads stay.
    void Reset();

    // Albums by date (stable), songs of an album by track, MIDIs of a song by
    // name in the user's collation.
    std::vector<AlbumPtr> QueryAllAlbums() const;
    std::vector<SongPtr> QuerySongsByAlbumId(std::string_view albumId) const;
    std::vector<MidiPtr> QueryMidisBySongId(std::string_view songId) const;
    // The first record of the list with that exact _id, or null.
    AlbumPtr QueryAlbumById(std::string_view albumId) const;
    SongPtr QuerySongById(std::string_view songId) const;
    MidiPtr QueryMidiById(std::string_view midiId) const;
    PersonPtr QueryPersonById(std::string_view personId) const;
    // The cover address of a generated album or song id.
    std::optional<std::string> QueryCoverUrlById(std::string_view docId) const;
    // The arrangement after midiId in browsing order (albums, their songs,
    // their MIDIs), wrapping to the first; the first for an unknown id; null
    // for an empty catalogue.
    MidiPtr QueryNextMidiById(std::string_view midiId) const;
    // A uniformly chosen arrangement; null for an empty catalogue.
    MidiPtr QueryRandomMidi();
    // Every MIDI in browsing order (the walk of QueryNextMidiById), then
    // those of songs no album lists.
    std::vector<MidiPtr> MidisInBrowsingOrder() const;

    // Albums, songs and MIDIs whose names hold every word of the query,
    // ignoring case; in browsing order (albums by date, their songs by track,
    // their MIDIs by name; records no album reaches last). An empty query
    // finds nothing. Pass the previous keystroke's result to refine it.
    CatalogueSearchResult Search(std::string_view query, const CatalogueSearchResult* previous = nullptr) const {
        return search_.Find(query, previous);
    }

    // The file of an arrangement (see the header comment). Throws
    // std::runtime_error naming the arrangement when the data earned no path
    // or the file cannot be read.
    std::vector<std::uint8_t> ReadMidiBytes(const Protos::Api::MidiProto& midi) const;

    // Stores a MIDI file of the player's own in the data folder (see
    // MidiImport.h), logs it and reloads the MIDIs. Returns the stored path,
    // which is the _id of its MIDI in the catalogue. Throws MidiImportError
    // with a text for the player when the file is refused.
    std::filesystem::path ImportMidiFile(std::string_view fileName, std::span<const std::byte> bytes);

    // albumName "/" songName, with '\' and '/' inside the names escaped by
    // '\', so no two pairs of names share an id.
    static std::string GetFakeSongId(std::string_view albumName, std::string_view songName);

    // For tests: makes QueryRandomMidi repeatable.
    void SeedRandom(std::uint64_t seed) { random_.seed(seed); }

    const std::vector<MidiPtr>& MidiProtoList() const { return midiProtoList_; }
    const std::vector<SongPtr>& SongProtoList() const { return songProtoList_; }
    const std::vector<AlbumPtr>& AlbumProtoList() const { return albumProtoList_; }
    const std::vector<PersonPtr>& PersonProtoList() const { return personProtoList_; }
    const std::vector<Protos::Resource::LangOptionProto>& LangOptionList() const { return langOptionList_; }
    const Protos::Resource::LangOptionProto* LangOptionByLang(std::string_view lang) const;
    const Protos::Resource::LangOptionProto* LangOptionByIndex(std::int32_t index) const;

    // The generated album (and its id) and song of the player's own files;
    // empty until a file was found.
    const std::string& LocalMidiSourceAlbumName() const { return localMidiSourceAlbumName_; }
    const std::string& LocalMidiSourceSongName() const { return localMidiSourceSongName_; }
    const std::string& LocalMidiSourceSongId() const { return localMidiSourceSongId_; }

    const std::filesystem::path& DataDirectory() const { return env_.dataDirectory; }
    const std::string& BundleId() const { return env_.bundleId; }

private:
    std::string Translate(const std::string& text) const;
    template <class T>
    std::vector<std::shared_ptr<T>> ReadCollection(std::string_view collection) const;
    void LoadCustomMidis(std::vector<std::shared_ptr<Protos::Api::MidiProto>>& midis);
    void GenerateFakeAlbums(std::vector<std::shared_ptr<Protos::Api::MidiProto>>& midis,
                            std::vector<std::shared_ptr<Protos::Api::AlbumProto>>& albums,
                            std::vector<std::shared_ptr<Protos::Api::SongProto>>& songs);
    void BuildIndexes();
    void LoadLangOptions();

    CatalogueEnvironment env_;
    LocalDb db_;

    std::vector<MidiPtr> midiProtoList_;
    std::vector<SongPtr> songProtoList_;
    std::vector<AlbumPtr> albumProtoList_;
    std::vector<PersonPtr> personProtoList_;
    std::map<std::string, std::string, std::less<>> coverUrlById_;
    std::string localMidiSourceAlbumName_;
    std::string localMidiSourceSongName_;
    std::string localMidiSourceSongId_;

    std::vector<Protos::Resource::LangOptionProto> langOptionList_;
    std::map<std::string, std::size_t, std::less<>> langOptionIndexByLang_;

    // Built by LoadMidis: positions in the four lists.
    std::vector<std::uint32_t> albumsByDate_;
    GroupIndex songsByAlbum_;
    GroupIndex midisBySong_;
    IdIndex albumById_;
    IdIndex songById_;
    IdIndex midiById_;
    IdIndex personById_;
    // The walk of QueryNextMidiById (walkedCount_ first entries), then the rest.
    std::vector<std::uint32_t> browseOrder_;
    std::size_t walkedCount_ = 0;
    std::vector<std::uint32_t> browsePosition_;  // of each MIDI of the list in browseOrder_
    CatalogueSearch search_;

    std::mt19937_64 random_{std::random_device{}()};
};

}  // namespace Lumavell::Storage
