#include "storage/ResourceStorage.h"

#include <algorithm>
#include <locale>
#include <set>
#include <stdexcept>

#include "MidiBundleId.h"  // generated with the bundle: LUMAVELL_MIDI_BUNDLE_ID
#include "storage/ArchiveExtractor.h"
#include "storage/CatalogueDate.h"
#include "storage/MidiImport.h"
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

bool IsBlank(const std::optional<std::string>& text) {
    return !text || std::all_of(text->begin(), text->end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

bool IsCacheHash(std::string_view hash) {
    return hash.size() == 32 && std::all_of(hash.begin(), hash.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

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
bool NameBefore(const MidiPtr& a, const MidiPtr& b) {
    if (!a->name || !b->name) return !a->name && b->name;
    const auto& collate = std::use_facet<std::collate<char>>(UserLocale());
    const std::string& x = *a->name;
    const std::string& y = *b->name;
    return collate.compare(x.data(), x.data() + x.size(), y.data(), y.data() + y.size()) < 0;
}

template <class Ptr>
void IndexById(const std::vector<Ptr>& list, std::unordered_map<std::string_view, Ptr>& index) {
    index.clear();
    index.reserve(list.size());
    for (const Ptr& record : list) {
        if (record->_id) index.try_emplace(*record->_id, record);  // the first of the list wins
    }
}

template <class Ptr>
Ptr Lookup(const std::unordered_map<std::string_view, Ptr>& index, std::string_view id) {
    auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
}

}  // namespace

ResourceStorage::ResourceStorage(CatalogueEnvironment env) : env_(std::move(env)) {
    if (env_.bundleId.empty()) env_.bundleId = BUNDLE_ID;
    db_.Init(env_.dataDirectory);
}

std::string ResourceStorage::Translate(const std::string& text) const {
    return env_.translate ? env_.translate(text, std::string(UI_NAMESPACE)) : text;
}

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
    if (env_.setPreference) env_.setPreference(key, env_.bundleId);
    return true;
}

void ResourceStorage::Init() {
    LoadMidis();
    LoadLangOptions();
}

void ResourceStorage::Reset() {
    if (env_.deletePreference) env_.deletePreference(std::string(BUNDLE_ID_KEY));
    DecompressMidiBundle();
    LoadMidis();
}

template <class T>
std::vector<std::shared_ptr<T>> ResourceStorage::ReadCollection(std::string_view collection) const {
    std::vector<std::shared_ptr<T>> records;
    std::vector<std::string> ids;
    try {
        ids = db_.ReadAllDocIds(collection);
    } catch (const std::exception& e) {
        Log::Error(Format("The catalogue cannot list its {0}: {1}", collection, e.what()));
        return records;
    }
    records.reserve(ids.size());
    for (std::string& id : ids) {
        try {
            auto record = std::make_shared<T>(db_.ReadDoc<T>(collection, id));
            // The file name is the id; a document that lacks its own takes it.
            if (!record->_id) record->_id = std::move(id);
            records.push_back(std::move(record));
        } catch (const std::exception& e) {
            Log::Warning(Format("Skipping a catalogue document: {0}", e.what()));
        }
    }
    return records;
}

void ResourceStorage::LoadMidis() {
    auto midis = ReadCollection<MidiProto>(LocalDb::COLLECTION_MIDIS);
    auto songs = ReadCollection<SongProto>(LocalDb::COLLECTION_SONGS);
    auto albums = ReadCollection<AlbumProto>(LocalDb::COLLECTION_ALBUMS);
    auto persons = ReadCollection<PersonProto>(LocalDb::COLLECTION_PERSONS);
    // No document may claim to be a file of the player's own.
    for (auto& midi : midis) midi->localFile = false;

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
    songsByAlbum_.clear();
    midisBySong_.clear();
    albumById_.clear();
    songById_.clear();
    midiById_.clear();
    personById_.clear();
    browsePositionById_.clear();
    browseOrder_.clear();
    walkedCount_ = 0;
    midiProtoList_.assign(midis.begin(), midis.end());
    songProtoList_.assign(songs.begin(), songs.end());
    albumProtoList_.assign(albums.begin(), albums.end());
    personProtoList_.assign(persons.begin(), persons.end());
    BuildIndexes();
}

void ResourceStorage::LoadCustomMidis(std::vector<std::shared_ptr<MidiProto>>& midis) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(env_.dataDirectory, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        std::error_code ignored;
        if (!name.ends_with(".mid") || name.starts_with('.') || !it->is_regular_file(ignored)) continue;
        files.push_back(it->path());
    }
    if (error)
        Log::Warning(Format("Cannot list the MIDI files in {0}: {1}", env_.dataDirectory.string(), error.message()));
    if (files.empty()) return;
    std::sort(files.begin(), files.end());
    localMidiSourceAlbumName_ = Translate("Local Midis");
    localMidiSourceSongName_ = Translate("Unknown");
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
        if (midi->coverUrl) {
            coverUrlById_[albumName] = *midi->coverUrl;
            coverUrlById_[songId] = *midi->coverUrl;
        }
        if (madeAlbums.insert(albumName).second) {
            auto album = std::make_shared<AlbumProto>();
            album->_id = albumName;
            album->name = albumName;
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
        midi->songId = std::move(songId);
    }
}

void ResourceStorage::BuildIndexes() {
    IndexById(albumProtoList_, albumById_);
    IndexById(songProtoList_, songById_);
    IndexById(midiProtoList_, midiById_);
    IndexById(personProtoList_, personById_);

    // Every album here has a date that parses (LoadMidis left out the others).
    std::vector<std::pair<std::int64_t, AlbumPtr>> dated;
    dated.reserve(albumProtoList_.size());
    for (const AlbumPtr& album : albumProtoList_) dated.emplace_back(*ParseCatalogueDate(*album->date), album);
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    albumsByDate_.reserve(dated.size());
    for (auto& [date, album] : dated) albumsByDate_.push_back(std::move(album));

    for (const SongPtr& song : songProtoList_) {
        if (song->albumId) songsByAlbum_[*song->albumId].push_back(song);
    }
    for (auto& [albumId, list] : songsByAlbum_) {
        std::stable_sort(list.begin(), list.end(),
                         [](const SongPtr& a, const SongPtr& b) { return a->track < b->track; });
    }
    for (const MidiPtr& midi : midiProtoList_) {
        if (midi->songId) midisBySong_[*midi->songId].push_back(midi);
    }
    for (auto& [songId, list] : midisBySong_) std::stable_sort(list.begin(), list.end(), NameBefore);

    // The browsing walk; an album id listed twice is walked once, as its
    // songs would otherwise repeat.
    std::vector<SongPtr> songsInOrder;
    std::set<std::string_view> walkedAlbums;
    std::set<const SongProto*> walkedSongs;
    for (const AlbumPtr& album : albumsByDate_) {
        if (!album->_id || !walkedAlbums.insert(*album->_id).second) continue;
        auto songs = songsByAlbum_.find(*album->_id);
        if (songs == songsByAlbum_.end()) continue;
        for (const SongPtr& song : songs->second) {
            songsInOrder.push_back(song);
            walkedSongs.insert(song.get());
            if (!song->_id) continue;
            auto midis = midisBySong_.find(*song->_id);
            if (midis == midisBySong_.end()) continue;
            for (const MidiPtr& midi : midis->second) {
                if (midi->_id) browsePositionById_.try_emplace(*midi->_id, browseOrder_.size());
                browseOrder_.push_back(midi);
            }
        }
    }
    walkedCount_ = browseOrder_.size();
    std::set<const MidiProto*> inWalk;
    for (const MidiPtr& midi : browseOrder_) inWalk.insert(midi.get());
    for (const MidiPtr& midi : midiProtoList_) {
        if (!inWalk.contains(midi.get())) browseOrder_.push_back(midi);
    }
    for (const SongPtr& song : songProtoList_) {
        if (!walkedSongs.contains(song.get())) songsInOrder.push_back(song);
    }
    search_.Build(albumsByDate_, songsInOrder, browseOrder_);
}

std::vector<SongPtr> ResourceStorage::QuerySongsByAlbumId(std::string_view albumId) const {
    auto it = songsByAlbum_.find(albumId);
    return it == songsByAlbum_.end() ? std::vector<SongPtr>{} : it->second;
}

std::vector<MidiPtr> ResourceStorage::QueryMidisBySongId(std::string_view songId) const {
    auto it = midisBySong_.find(songId);
    return it == midisBySong_.end() ? std::vector<MidiPtr>{} : it->second;
}

AlbumPtr ResourceStorage::QueryAlbumById(std::string_view albumId) const { return Lookup(albumById_, albumId); }
SongPtr ResourceStorage::QuerySongById(std::string_view songId) const { return Lookup(songById_, songId); }
MidiPtr ResourceStorage::QueryMidiById(std::string_view midiId) const { return Lookup(midiById_, midiId); }
PersonPtr ResourceStorage::QueryPersonById(std::string_view personId) const { return Lookup(personById_, personId); }

std::optional<std::string> ResourceStorage::QueryCoverUrlById(std::string_view docId) const {
    auto it = coverUrlById_.find(docId);
    if (it == coverUrlById_.end()) return std::nullopt;
    return it->second;
}

MidiPtr ResourceStorage::QueryNextMidiById(std::string_view midiId) const {
    // Only the walk takes part: the MIDIs of songs no album lists are never next.
    if (walkedCount_ == 0) return nullptr;
    auto it = browsePositionById_.find(midiId);
    if (it != browsePositionById_.end() && it->second + 1 < walkedCount_) return browseOrder_[it->second + 1];
    return browseOrder_.front();
}

MidiPtr ResourceStorage::QueryRandomMidi() {
    if (midiProtoList_.empty()) return nullptr;
    std::uniform_int_distribution<std::size_t> pick(0, midiProtoList_.size() - 1);
    return midiProtoList_[pick(random_)];
}

std::vector<std::uint8_t> ResourceStorage::ReadMidiBytes(const MidiProto& midi) const {
    const std::string name = midi.name.value_or(midi._id.value_or("?"));
    if (midi.localFile) {
        fs::path path = fs::path(midi._id.value_or("")).lexically_normal();
        std::string fileName = path.filename().string();
        bool earned = path.is_absolute() && path.parent_path() == env_.dataDirectory.lexically_normal() &&
                      fileName.ends_with(".mid") && fileName.size() > 4 && !fileName.starts_with('.');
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
    fs::path stored = Storage::ImportMidiFile(env_.dataDirectory, fileName, bytes);
    Log::Info("File " + stored.filename().string() + " written");
    LoadMidis();
    return stored;
}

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

const Protos::Resource::LangOptionProto* ResourceStorage::LangOptionByLang(std::string_view lang) const {
    auto it = langOptionIndexByLang_.find(lang);
    return it == langOptionIndexByLang_.end() ? nullptr : &langOptionList_[it->second];
}

const Protos::Resource::LangOptionProto* ResourceStorage::LangOptionByIndex(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= langOptionList_.size()) return nullptr;
    return &langOptionList_[static_cast<std::size_t>(index)];
}

void ResourceStorage::LoadLangOptions() {
    langOptionList_.clear();
    langOptionIndexByLang_.clear();
    if (!env_.readLangOptionList) return;
    try {
        Jsonf::JsonContext json;
        auto list = json.Parse<Protos::Resource::LangOptionListProto>(env_.readLangOptionList());
        for (auto& option : list.langOptionList) {
            option.index = static_cast<std::int32_t>(langOptionList_.size());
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
