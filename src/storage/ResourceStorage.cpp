/*
 * Loads the song catalogue from a document store, adds the player's own MIDI files and answers
 * queries about the result. Loading reads four collections, invents albums and songs for MIDIs
 * that have none, then replaces the record lists and rebuilds the indexes over them. Indexes hold
 * list positions, so lists and indexes must change together. The constructor loads nothing: Init
 * has to run before the queries, and DecompressMidiBundle before Init if a new bundle is to show
 * up. Reset and a successful import run the whole load again.
 */
#include "storage/ResourceStorage.h"

#include <algorithm>
#include <atomic>
#include <locale>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "MidiBundleId.h"  // generated with the bundle: LUMAVELL_MIDI_BUNDLE_ID
#include "storage/ArchiveExtractor.h"
#include "storage/CatalogueDate.h"
#include "storage/MidiImport.h"
#include "storage/ParallelFor.h"
#include "toolkit/FileRead.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Storage {

namespace fs = std::filesystem;
using Protos::Api::AlbumProto;
using Protos::Api::MidiProto;
using Protos::Api::PersonProto;
using Protos::Api::SongProto;
using Systemf::Format;
using Systemf::Log;

const std::string ResourceStorage::BUNDLE_ID = LUMAVELL_MIDI_BUNDLE_ID;

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Missing, empty and all-whitespace texts are blank alike, since all_of is true for an empty
// range.
bool IsBlank(const std::optional<std::string>& text) {
    return !text || std::all_of(text->begin(), text->end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

// ReadMidiBytes uses the hash as a file name. Exactly 32 lower-case hexadecimal digits leave no
// room for a separator or a dot.
bool IsCacheHash(std::string_view hash) {
    return hash.size() == 32 && std::all_of(hash.begin(), hash.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Built once, on first use, because NameBefore asks for it in every comparison of a sort.
const std::locale& UserLocale() {
    static const std::locale locale = [] {
        try {
            return std::locale("");
        } catch (const std::exception&) {
            return std::locale::classic();  // an unknown LANG: byte order
        }
    }();
    return locale;
}

// Names in the user's collation; a missing name sorts first.
bool NameBefore(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // True only when a alone is missing. Two missing names count as equal, which keeps this a
    // valid ordering for the sort.
    if (!a || !b) return !a && b;
    const auto& collate = std::use_facet<std::collate<char>>(UserLocale());
    return collate.compare(a->data(), a->data() + a->size(), b->data(), b->data() + b->size()) < 0;
}

// Maps each _id to its position in the list. Records without an _id are left out and cannot be
// looked up.
template <class Ptr>
void IndexById(const std::vector<Ptr>& list, IdIndex& index) {
    index.Clear();
    index.Reserve(list.size());
    for (std::uint32_t i = 0; i < list.size(); ++i) {
        if (list[i]->_id) index.Insert(*list[i]->_id, i);  // the first of the list wins
    }
}

template <class Ptr>
Ptr Lookup(const std::vector<Ptr>& list, const IdIndex& index, std::string_view id) {
    std::uint32_t i = index.Find(id);
    return i == IdIndex::NONE ? nullptr : list[i];
}

// Copies the pointers in the order of the positions, each of which must be below list.size().
template <class Ptr>
std::vector<Ptr> Pick(const std::vector<Ptr>& list, std::span<const std::uint32_t> positions) {
    std::vector<Ptr> out;
    out.reserve(positions.size());
    for (std::uint32_t i : positions) out.push_back(list[i]);
    return out;
}

}  // namespace

ResourceStorage::ResourceStorage(CatalogueEnvironment env) : env_(std::move(env)) {
    // An environment that names no bundle gets the id built into the game.
    if (env_.bundleId.empty()) env_.bundleId = BUNDLE_ID;
    // Own files are known by their full path, and ReadMidiBytes compares its
    // folder with this one: one spelling of it, absolute, no trailing slash.
    fs::path folder = fs::absolute(env_.dataDirectory).lexically_normal();
    // A normalised "/data/" has an empty file name, and its parent path is "/data". The root
    // folder must stay as it is, hence the last test.
    if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path()) {
        folder = folder.parent_path();
    }
    env_.dataDirectory = std::move(folder);
    db_.Init(env_.dataDirectory);
}

// Without a translation callback the text comes back unchanged.
std::string ResourceStorage::Translate(const std::string& text) const {
    return env_.translate ? env_.translate(text, std::string(UI_NAMESPACE)) : text;
}

// Unpacks the bundle unless the stored preference already names its id. Errors while reading or
// unpacking are logged and give false, so the caller can go on with what is installed.
bool ResourceStorage::DecompressMidiBundle() {
    const std::string key(BUNDLE_ID_KEY);
    if (env_.getPreference) {
        std::optional<std::string> installed = env_.getPreference(key);
        if (installed && *installed == env_.bundleId) return true;
    }
    Log::Info("Decompressing MidiBundle " + env_.bundleId);
    try {
        if (!env_.readBundle) throw std::runtime_error("this build has no catalogue bundle");
        std::vector<std::uint8_t> bundle = env_.readBundle();
        // An empty archive would unpack "successfully" and never be retried.
        if (bundle.empty()) throw std::runtime_error("the bundle resource is empty");
        ArchiveExtractor extractor;
        extractor.ExtractZip(std::span<const std::uint8_t>(bundle), env_.dataDirectory,
                             ArchiveExtractor::Overwrite::Always, nullptr, std::nullopt, std::nullopt, true, false,
                             "MidiBundle");
    } catch (const std::exception& e) {
        Log::Error(
            Format("The song catalogue could not be unpacked ({0}). The catalogue shows what is already installed; "
                   "the next start tries again. Free some space in {1} or reinstall the game if this goes on.",
                   e.what(), env_.dataDirectory.string()));
        return false;
    }
    Log::Info("MidiBundle decompressed");
    // Stored only after the whole archive is unpacked: a failed or interrupted run leaves the id
    // unset or old, and the next call unpacks again.
    if (env_.setPreference) env_.setPreference(key, env_.bundleId);
    return true;
}

void ResourceStorage::Init() {
    LoadMidis();
    LoadLangOptions();
}

// Removing the stored id forces the bundle to be unpacked again even if it is current. The result
// is not looked at, since the lists are reloaded from the folder either way. The language list is
// not reloaded.
void ResourceStorage::Reset() {
    if (env_.deletePreference) env_.deletePreference(std::string(BUNDLE_ID_KEY));
    DecompressMidiBundle();
    LoadMidis();
}

// Reads in two passes, a parallel one and then a repair pass on the calling thread. The records
// come back in the order of the ids; a collection that cannot be listed gives an empty vector, and
// one unreadable document costs only itself.
template <class T>
std::vector<std::shared_ptr<T>> ResourceStorage::ReadCollection(std::string_view collection) const {
    std::vector<std::string> ids;
    try {
        ids = db_.ReadAllDocIds(collection);
    } catch (const std::exception& e) {
        Log::Error(Format("The catalogue cannot list its {0}: {1}", collection, e.what()));
        return {};
    }
    // The readers take the plain road only (read, parse); a document that
    // fails there is read again here through the store, which logs it and
    // moves a damaged file aside, so all of that stays on this thread.
    std::vector<std::shared_ptr<T>> slots(ids.size());
    // The slots exist before the threads start and each call writes only its own, so no lock is
    // needed and the order does not depend on timing.
    ForEachInParallel(ids.size(), [&](std::size_t i) {
        try {
            std::string text = Systemf::ReadFileText(db_.GetDocFilePath(collection, ids[i]));
            std::string_view body = text;
            // The body is a view into `text`, which must live until the parse is done.
            if (body.starts_with(BOM)) body.remove_prefix(BOM.size());
            slots[i] = std::make_shared<T>(db_.json.Parse<T>(body));
        } catch (...) {  // a helper thread must not throw; the store reads it again below
        }
    });
    std::vector<std::shared_ptr<T>> records;
    records.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // An empty slot means that the first pass failed for this id.
        if (!slots[i]) {
            try {
                slots[i] = std::make_shared<T>(db_.ReadDoc<T>(collection, ids[i]));
            } catch (const std::exception& e) {
                Log::Warning(Format("Skipping a catalogue document: {0}", e.what()));
                continue;
            }
        }
        // The file name is the id; a document that lacks its own takes it.
        if (!slots[i]->_id) slots[i]->_id = ids[i];
        records.push_back(std::move(slots[i]));
    }
    return records;
}

// Gathers everything in local lists first and replaces the member lists only at the end. The steps
// depend on their order: own files are added before GenerateFakeAlbums, which gives them a song,
// and BuildIndexes needs the finished lists.
void ResourceStorage::LoadMidis() {
    auto midis = ReadCollection<MidiProto>(LocalDb::COLLECTION_MIDIS);
    auto songs = ReadCollection<SongProto>(LocalDb::COLLECTION_SONGS);
    auto albums = ReadCollection<AlbumProto>(LocalDb::COLLECTION_ALBUMS);
    auto persons = ReadCollection<PersonProto>(LocalDb::COLLECTION_PERSONS);
    // No document may claim to be a file of the player's own.
    for (auto& midi : midis) midi->localFile = false;

    // BuildIndexes dereferences both the date and its parsed value, so an album without a readable
    // date must not get past this point.
    std::erase_if(albums, [](const std::shared_ptr<AlbumProto>& album) {
        if (album->date && ParseCatalogueDate(*album->date)) return false;
        Log::Warning(Format("Skipping the album \"{0}\": its date \"{1}\" is no date", album->_id.value_or(""),
                            album->date.value_or("")));
        return true;
    });

    LoadCustomMidis(midis);
    GenerateFakeAlbums(midis, albums, songs);

    // The indexes hold views into the records: drop them before the lists.
    albumsByDate_.clear();
    songsByAlbum_.Clear();
    midisBySong_.Clear();
    albumById_.Clear();
    songById_.Clear();
    midiById_.Clear();
    personById_.Clear();
    // The browsing order is filled by appending, so it has to be emptied before BuildIndexes runs
    // again.
    browseOrder_.clear();
    walkedCount_ = 0;
    midiProtoList_.assign(midis.begin(), midis.end());
    songProtoList_.assign(songs.begin(), songs.end());
    albumProtoList_.assign(albums.begin(), albums.end());
    personProtoList_.assign(persons.begin(), persons.end());
    BuildIndexes();
}

// Adds a record for each MIDI file directly in the data folder, without a songId, so that
// GenerateFakeAlbums groups them all under one album and song.
void ResourceStorage::LoadCustomMidis(std::vector<std::shared_ptr<MidiProto>>& midis) {
    std::vector<fs::path> files;
    std::error_code error;
    // The error_code forms do not throw. An error ends the walk, but the files found before it are
    // still listed.
    for (fs::directory_iterator it(env_.dataDirectory, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        std::error_code ignored;
        // The extension must be in lower case here, which is how the import stores it.
        if (!name.ends_with(".mid") || name.starts_with('.') || !it->is_regular_file(ignored)) continue;
        files.push_back(it->path());
    }
    if (error)
        Log::Warning(Format("Cannot list the MIDI files in {0}: {1}", env_.dataDirectory.string(), error.message()));
    if (files.empty()) return;
    // A directory is listed in no particular order; sorting gives the files the same order at each
    // load.
    std::sort(files.begin(), files.end());
    localMidiSourceAlbumName_ = Translate("Local Midis");
    localMidiSourceSongName_ = Translate("Unknown");
    // Made from the same names by the same function as in GenerateFakeAlbums, so both ids agree as
    // long as neither translation is blank.
    localMidiSourceSongId_ = GetFakeSongId(localMidiSourceAlbumName_, localMidiSourceSongName_);
    for (const fs::path& file : files) {
        auto midi = std::make_shared<MidiProto>();
        midi->name = file.filename().string();
        midi->_id = file.string();
        midi->sourceAlbumName = localMidiSourceAlbumName_;
        midi->sourceSongName = localMidiSourceSongName_;
        midi->localFile = true;
        midis.push_back(std::move(midi));
    }
}

// Gives each MIDI without a songId an album and a song made from its source names, with "Unknown"
// for blank ones. MIDIs with equal names share them: two with album "A" and song "B" yield one
// album "A" and one song "A/B".
void ResourceStorage::GenerateFakeAlbums(std::vector<std::shared_ptr<MidiProto>>& midis,
                                         std::vector<std::shared_ptr<AlbumProto>>& albums,
                                         std::vector<std::shared_ptr<SongProto>>& songs) {
    std::set<std::string, std::less<>> madeAlbums;
    std::set<std::string, std::less<>> madeSongs;
    const std::string unknown = Translate("Unknown");
    const std::string now = CurrentLocalDateText();
    for (auto& midi : midis) {
        if (midi->songId) continue;
        std::string albumName = IsBlank(midi->sourceAlbumName) ? unknown : *midi->sourceAlbumName;
        std::string songName = IsBlank(midi->sourceSongName) ? unknown : *midi->sourceSongName;
        std::string songId = GetFakeSongId(albumName, songName);
        // The cover is noted for both the album and the song; a later MIDI with a cover replaces
        // the earlier one's.
        if (midi->coverUrl) {
            coverUrlById_[albumName] = *midi->coverUrl;
            coverUrlById_[songId] = *midi->coverUrl;
        }
        // insert reports true only for the first MIDI with this name. The new album goes to the
        // end of the list, so a catalogue album with the same _id is still the one found by id.
        if (madeAlbums.insert(albumName).second) {
            auto album = std::make_shared<AlbumProto>();
            album->_id = albumName;
            album->name = albumName;
            // Invented albums need a date too, as albums are ordered by it; today's puts them
            // after those with earlier dates.
            album->date = now;
            albums.push_back(std::move(album));
        }
        if (madeSongs.insert(songId).second) {
            auto song = std::make_shared<SongProto>();
            song->_id = songId;
            song->albumId = albumName;
            song->name = songName;
            songs.push_back(std::move(song));
        }
        // Comes last because the move empties songId, which the lines above still read.
        midi->songId = std::move(songId);
    }
}

// Derives all lookups and orders from the four lists, and expects the old ones to be cleared. The
// id indexes come first, then albums by date, songs by track and MIDIs by name; the browsing walk
// combines these three, and the search index takes its order from the walk.
void ResourceStorage::BuildIndexes() {
    IndexById(albumProtoList_, albumById_);
    IndexById(songProtoList_, songById_);
    IndexById(midiProtoList_, midiById_);
    IndexById(personProtoList_, personById_);

    // Every album here has a date that parses (LoadMidis left out the others).
    std::vector<std::pair<std::int64_t, std::uint32_t>> dated;
    dated.reserve(albumProtoList_.size());
    for (std::uint32_t i = 0; i < albumProtoList_.size(); ++i) {
        dated.emplace_back(*ParseCatalogueDate(*albumProtoList_[i]->date), i);
    }
    // Oldest first; albums of the same date keep their order in the list.
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    albumsByDate_.reserve(dated.size());
    for (const auto& [date, i] : dated) albumsByDate_.push_back(i);

    // The callback gives the group key by position, or null for a song without an album id.
    songsByAlbum_.Build(songProtoList_.size(), [this](std::uint32_t i) -> const std::string* {
        const auto& id = songProtoList_[i]->albumId;
        return id ? &*id : nullptr;
    });
    for (std::size_t g = 0; g < songsByAlbum_.GroupCount(); ++g) {
        // The span refers to the index's own storage, so sorting it sets the order in which Find
        // later returns the songs.
        std::span<std::uint32_t> list = songsByAlbum_.Group(g);
        std::stable_sort(list.begin(), list.end(), [this](std::uint32_t a, std::uint32_t b) {
            return songProtoList_[a]->track < songProtoList_[b]->track;
        });
    }
    midisBySong_.Build(midiProtoList_.size(), [this](std::uint32_t i) -> const std::string* {
        const auto& id = midiProtoList_[i]->songId;
        return id ? &*id : nullptr;
    });
    for (std::size_t g = 0; g < midisBySong_.GroupCount(); ++g) {
        std::span<std::uint32_t> list = midisBySong_.Group(g);
        std::stable_sort(list.begin(), list.end(), [this](std::uint32_t a, std::uint32_t b) {
            return NameBefore(midiProtoList_[a]->name, midiProtoList_[b]->name);
        });
    }

    // The browsing walk. An album id listed twice is walked once, and so is a
    // song id, as their songs and MIDIs would otherwise repeat.
    std::vector<std::uint32_t> songOrder;
    // Mark what the walk has reached, so that the rest can be appended afterwards without repeats.
    std::vector<bool> songWalked(songProtoList_.size()), midiWalked(midiProtoList_.size());
    IdIndex walkedAlbums, walkedSongIds;
    walkedAlbums.Reserve(albumProtoList_.size());
    walkedSongIds.Reserve(songProtoList_.size());
    browseOrder_.reserve(midiProtoList_.size());
    songOrder.reserve(songProtoList_.size());
    for (std::uint32_t a : albumsByDate_) {
        const AlbumPtr& album = albumProtoList_[a];
        // Insert answers with the position that holds the id. If albums 3 and 7 share one,
        // inserting 7 answers 3, and album 7 is skipped.
        if (!album->_id || walkedAlbums.Insert(*album->_id, a) != a) continue;
        for (std::uint32_t s : songsByAlbum_.Find(*album->_id)) {
            songOrder.push_back(s);
            songWalked[s] = true;
            const SongPtr& song = songProtoList_[s];
            // A song whose id was already walked is still in songOrder, but its MIDIs are not
            // added a second time.
            if (!song->_id || walkedSongIds.Insert(*song->_id, s) != s) continue;
            for (std::uint32_t m : midisBySong_.Find(*song->_id)) {
                browseOrder_.push_back(m);
                midiWalked[m] = true;
            }
        }
    }
    // Marks the border in browseOrder_: entries before it came from the walk, those after it are
    // the MIDIs it did not reach, in list order.
    walkedCount_ = browseOrder_.size();
    for (std::uint32_t m = 0; m < midiProtoList_.size(); ++m) {
        if (!midiWalked[m]) browseOrder_.push_back(m);
    }
    for (std::uint32_t s = 0; s < songProtoList_.size(); ++s) {
        if (!songWalked[s]) songOrder.push_back(s);
    }
    // The inverse of browseOrder_, which holds each MIDI once: the order {2, 0, 1} gives the
    // positions {1, 2, 0}.
    browsePosition_.assign(midiProtoList_.size(), 0);
    for (std::uint32_t p = 0; p < browseOrder_.size(); ++p) browsePosition_[browseOrder_[p]] = p;
    // The search gets its records in browsing order rather than list order.
    search_.Build(Pick(albumProtoList_, albumsByDate_), Pick(songProtoList_, songOrder),
                  Pick(midiProtoList_, browseOrder_));
}

std::vector<AlbumPtr> ResourceStorage::QueryAllAlbums() const { return Pick(albumProtoList_, albumsByDate_); }

std::vector<MidiPtr> ResourceStorage::MidisInBrowsingOrder() const { return Pick(midiProtoList_, browseOrder_); }

std::vector<SongPtr> ResourceStorage::QuerySongsByAlbumId(std::string_view albumId) const {
    return Pick(songProtoList_, songsByAlbum_.Find(albumId));
}

std::vector<MidiPtr> ResourceStorage::QueryMidisBySongId(std::string_view songId) const {
    return Pick(midiProtoList_, midisBySong_.Find(songId));
}

AlbumPtr ResourceStorage::QueryAlbumById(std::string_view id) const { return Lookup(albumProtoList_, albumById_, id); }
SongPtr ResourceStorage::QuerySongById(std::string_view id) const { return Lookup(songProtoList_, songById_, id); }
MidiPtr ResourceStorage::QueryMidiById(std::string_view id) const { return Lookup(midiProtoList_, midiById_, id); }
PersonPtr ResourceStorage::QueryPersonById(std::string_view id) const {
    return Lookup(personProtoList_, personById_, id);
}

// GenerateFakeAlbums fills this map, with invented album names and song ids as keys.
std::optional<std::string> ResourceStorage::QueryCoverUrlById(std::string_view docId) const {
    auto it = coverUrlById_.find(docId);
    if (it == coverUrlById_.end()) return std::nullopt;
    return it->second;
}

MidiPtr ResourceStorage::QueryNextMidiById(std::string_view midiId) const {
    // Only the walk takes part: the MIDIs of songs no album lists are never next.
    if (walkedCount_ == 0) return nullptr;
    // The first MIDI of the list with that id, as the walk would meet it.
    if (std::uint32_t m = midiById_.Find(midiId); m != IdIndex::NONE) {
        std::size_t position = browsePosition_[m];
        // With three walked MIDIs, position 0 leads to 1, while position 2 falls through to the
        // first. So do an unknown id and a MIDI outside the walk.
        if (position + 1 < walkedCount_) return midiProtoList_[browseOrder_[position + 1]];
    }
    return midiProtoList_[browseOrder_.front()];
}

// Draws from all MIDIs, including those the walk does not reach. The bounds are inclusive, and the
// test for an empty list keeps size() - 1 from wrapping.
MidiPtr ResourceStorage::QueryRandomMidi() {
    if (midiProtoList_.empty()) return nullptr;
    std::uniform_int_distribution<std::size_t> pick(0, midiProtoList_.size() - 1);
    return midiProtoList_[pick(random_)];
}

// The player's own files are read from the path in _id, all others from the web cache under their
// hash. Both are checked before a file is opened, and a failed check throws with the piece's name.
std::vector<std::uint8_t> ResourceStorage::ReadMidiBytes(const MidiProto& midi) const {
    const std::string name = midi.name.value_or(midi._id.value_or("?"));
    if (midi.localFile) {
        // Normalised like the data folder in the constructor, since the two are compared as paths:
        // "/data/x/../a.mid" becomes "/data/a.mid".
        fs::path path = fs::path(midi._id.value_or("")).lexically_normal();
        std::string fileName = path.filename().string();
        // Comparing the parent folder admits only files directly in the data folder, none in its
        // subfolders.
        bool earned = path.is_absolute() && path.parent_path() == env_.dataDirectory && fileName.ends_with(".mid") &&
                      fileName.size() > 4 && !fileName.starts_with('.');
        if (!earned) throw std::runtime_error("\"" + name + "\" is not a MIDI file in the game's data folder");
        return Systemf::ReadFileBytes(path);
    }
    if (!midi.hash || !IsCacheHash(*midi.hash)) {
        throw std::runtime_error("\"" + name + "\" has no file: its hash \"" + DisplayFileName(midi.hash.value_or("")) +
                                 "\" is no MD5 hash");
    }
    return Systemf::ReadFileBytes(env_.dataDirectory / WEB_CACHE_FOLDER / *midi.hash);
}

fs::path ResourceStorage::ImportMidiFile(std::string_view fileName, std::span<const std::byte> bytes) {
    // Qualified because the member of the same name hides the free function. If it refuses the
    // file, the exception leaves before the reload and the catalogue stays as it was.
    fs::path stored = Storage::ImportMidiFile(env_.dataDirectory, fileName, bytes);
    Log::Info("File " + stored.filename().string() + " written");
    LoadMidis();
    return stored;
}

// Joins both names with '/' and puts a backslash before any slash or backslash inside them, so
// different pairs cannot give the same id: "A/B" with "C" becomes A\/B/C, but "A" with "B/C"
// becomes A/B\/C.
std::string ResourceStorage::GetFakeSongId(std::string_view albumName, std::string_view songName) {
    std::string id;
    id.reserve(albumName.size() + songName.size() + 1);
    auto append = [&id](std::string_view name) {
        for (char c : name) {
            if (c == '\\' || c == '/') id.push_back('\\');
            id.push_back(c);
        }
    };
    append(albumName);
    id.push_back('/');
    append(songName);
    return id;
}

// The pointer leads into langOptionList_ and is no longer valid once LoadLangOptions runs again.
const Protos::Resource::LangOptionProto* ResourceStorage::LangOptionByLang(std::string_view lang) const {
    auto it = langOptionIndexByLang_.find(lang);
    return it == langOptionIndexByLang_.end() ? nullptr : &langOptionList_[it->second];
}

const Protos::Resource::LangOptionProto* ResourceStorage::LangOptionByIndex(std::int32_t index) const {
    // The sign is tested first, as a negative index would turn into a huge one in the cast.
    if (index < 0 || static_cast<std::size_t>(index) >= langOptionList_.size()) return nullptr;
    return &langOptionList_[static_cast<std::size_t>(index)];
}

// Clears the old list first, so without a reader, or when the text cannot be parsed, the list
// stays empty and both lookups give nullptr.
void ResourceStorage::LoadLangOptions() {
    langOptionList_.clear();
    langOptionIndexByLang_.clear();
    if (!env_.readLangOptionList) return;
    try {
        Jsonf::JsonContext json;
        auto list = json.Parse<Protos::Resource::LangOptionListProto>(env_.readLangOptionList());
        for (auto& option : list.langOptionList) {
            // The index is the position in this list, whatever the parsed text said, so it can be
            // handed to LangOptionByIndex.
            option.index = static_cast<std::int32_t>(langOptionList_.size());
            // The size before the push_back below is this option's position. A repeated language
            // keeps its first entry here, but the later option stays in the list and can be
            // reached by index.
            if (option.lang && !langOptionIndexByLang_.try_emplace(*option.lang, langOptionList_.size()).second) {
                Log::Warning(Format("The language list names \"{0}\" twice; the first is used", *option.lang));
            }
            langOptionList_.push_back(std::move(option));
        }
    } catch (const std::exception& e) {
        Log::Error(Format("The language list cannot be read: {0}", e.what()));
    }
}

}  // namespace Lumavell::Storage
