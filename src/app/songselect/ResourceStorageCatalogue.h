/*
 * Adapts a storage object to the SongCatalogue interface and keeps no records of its own. The
 * queries return plain values, with Album, Song and Midi declared as the conversions from
 * storage's record types. Reloading and the two local identifiers are forwarded straight to
 * storage.
 */
#pragma once
// The song browser's view of the song catalogue (ResourceStorage): its
// shared records turned into the browser's plain ones, the person records
// resolved into composer names.

#include "app/songselect/SongCatalogue.h"
#include "storage/ResourceStorage.h"

namespace Lumavell::Levels::SongSelect {

class ResourceStorageCatalogue final : public SongCatalogue {
public:
    // The catalogue must outlive this view.
    explicit ResourceStorageCatalogue(Storage::ResourceStorage& res) : res_(res) {}

    std::vector<CatalogueAlbum> QueryAllAlbums() const override;
    std::vector<CatalogueSong> QuerySongsByAlbumId(std::string_view albumId) const override;
    std::vector<CatalogueMidi> QueryMidisBySongId(std::string_view songId) const override;
    std::optional<CatalogueAlbum> QueryAlbumById(std::string_view albumId) const override;
    std::optional<CatalogueSong> QuerySongById(std::string_view songId) const override;
    std::optional<CatalogueMidi> QueryMidiById(std::string_view midiId) const override;
    std::optional<CatalogueMidiDetail> QueryMidiDetailById(std::string_view midiId) const override;
    std::optional<CatalogueMidi> QueryNextMidiById(std::string_view midiId) const override;
    std::optional<CatalogueMidi> QueryRandomMidi() override;
    CatalogueHits Search(std::string_view query) const override;
    std::vector<std::uint8_t> ReadMidiBytes(std::string_view midiId) const override;
    std::filesystem::path ImportMidiFile(std::string_view fileName, std::span<const std::byte> bytes) override;
    // Replaces the interface's empty default, because this catalogue does have a store to read
    // again.
    void LoadMidis() override { res_.LoadMidis(); }
    // The album's name serves as its id here, unlike the song below, which has an id of its own.
    std::string LocalMidiAlbumId() const override { return res_.LocalMidiSourceAlbumName(); }
    std::string LocalMidiSongId() const override { return res_.LocalMidiSourceSongId(); }

private:
    CatalogueAlbum Album(const Storage::Protos::Api::AlbumProto& album) const;
    CatalogueSong Song(const Storage::Protos::Api::SongProto& song) const;
    static CatalogueMidi Midi(const Storage::Protos::Api::MidiProto& midi);

    // Not owned, and not const: even the const queries can call storage members that change it.
    Storage::ResourceStorage& res_;
};

}  // namespace Lumavell::Levels::SongSelect
