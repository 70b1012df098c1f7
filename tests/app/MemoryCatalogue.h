/*
 * Answers the song browser's queries from public lists that a test fills directly, scanning them
 * in order and returning copies. Records are linked by id alone: a song names its album and an
 * arrangement its song. Nothing checks those links, so a record with an unknown parent is found by
 * its own id but not by walking down from the albums. An import adds to the same lists, and the
 * next query sees it. There is no locking, so threads must not change and read it at the same
 * time.
 */
#pragma once
// A song catalogue held in memory, for driving the song browser: albums of
// songs of arrangements, each arrangement with its own bytes.

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/songselect/SongCatalogue.h"

namespace SongSelectTest {

using namespace Lumavell::Levels::SongSelect;

class MemoryCatalogue final : public SongCatalogue {
public:
    std::vector<CatalogueAlbum> albums;
    std::vector<CatalogueSong> songs;
    std::vector<CatalogueMidi> midis;
    // Keyed by arrangement id. An arrangement can be listed without an entry here, but reading its
    // bytes then throws.
    std::map<std::string, std::vector<std::uint8_t>> bytes;
    // std::less<> lets find take a string_view as it is; the map above lacks it, so ReadMidiBytes
    // has to build a string first.
    std::map<std::string, CatalogueMidiDetail, std::less<>> details;
    int imports = 0;
    int loads = 0;  // LoadMidis calls
    // QueryRandomMidi answers the arrangements in turn, from this one.
    std::size_t nextRandom = 0;

    // Only counts the call: the lists stay as the test filled them.
    void LoadMidis() override { ++loads; }
    std::vector<CatalogueAlbum> QueryAllAlbums() const override { return albums; }
    std::vector<CatalogueSong> QuerySongsByAlbumId(std::string_view id) const override {
        std::vector<CatalogueSong> out;
        for (const auto& s : songs) {
            if (s.albumId == id) out.push_back(s);
        }
        return out;
    }
    std::vector<CatalogueMidi> QueryMidisBySongId(std::string_view id) const override {
        std::vector<CatalogueMidi> out;
        for (const auto& m : midis) {
            if (m.songId == id) out.push_back(m);
        }
        return out;
    }
    std::optional<CatalogueAlbum> QueryAlbumById(std::string_view id) const override { return Find(albums, id); }
    std::optional<CatalogueSong> QuerySongById(std::string_view id) const override { return Find(songs, id); }
    std::optional<CatalogueMidi> QueryMidiById(std::string_view id) const override { return Find(midis, id); }
    std::optional<CatalogueMidiDetail> QueryMidiDetailById(std::string_view id) const override {
        if (auto it = details.find(id); it != details.end()) return it->second;
        return std::nullopt;
    }
    // Albums in list order, their songs, their arrangements; wrapping.
    std::optional<CatalogueMidi> QueryNextMidiById(std::string_view id) const override {
        // With album A holding a1 and a2 and album B holding b1, the walk is a1, a2, b1: a2 leads
        // to b1, and b1 back to a1.
        std::vector<CatalogueMidi> walk;
        for (const auto& a : albums) {
            for (const auto& s : QuerySongsByAlbumId(a.id)) {
                for (const auto& m : QueryMidisBySongId(s.id)) walk.push_back(m);
            }
        }
        if (walk.empty()) return std::nullopt;
        // The bound is written as i + 1 so that walk[i + 1] stays in range. The last arrangement
        // is not compared, and it falls through to the front as an unknown id does.
        for (std::size_t i = 0; i + 1 < walk.size(); ++i) {
            if (walk[i].id == id) return walk[i + 1];
        }
        return walk.front();
    }
    std::optional<CatalogueMidi> QueryRandomMidi() override {
        if (midis.empty()) return std::nullopt;
        // The remainder is taken at each call, so the list may grow in between. With three
        // arrangements, a counter of 2 gives the third and 3 the first again.
        return midis[nextRandom++ % midis.size()];
    }
    CatalogueHits Search(std::string_view query) const override {
        CatalogueHits hits;
        // Without this an empty query would match every name, as find reports an empty string at
        // position 0.
        if (query.empty()) return hits;
        // Matches part of a name, case included; a record without a name is never a hit.
        auto holds = [&](const std::optional<std::string>& name) {
            return name && name->find(query) != std::string::npos;
        };
        for (const auto& a : albums) {
            if (holds(a.name)) hits.albums.push_back(a);
        }
        for (const auto& s : songs) {
            if (holds(s.name)) hits.songs.push_back(s);
        }
        for (const auto& m : midis) {
            if (holds(m.name)) hits.midis.push_back(m);
        }
        return hits;
    }
    std::vector<std::uint8_t> ReadMidiBytes(std::string_view id) const override {
        auto it = bytes.find(std::string(id));
        if (it == bytes.end()) throw std::runtime_error("no file for " + std::string(id));
        return it->second;
    }
    std::filesystem::path ImportMidiFile(std::string_view name, std::span<const std::byte> data) override {
        ++imports;
        // The path serves as both the arrangement's id and the key of its bytes, so the returned
        // path can be used to query either. No file is written.
        const std::string path = "/data/" + std::string(name);
        const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
        bytes[path] = std::vector<std::uint8_t>(p, p + data.size());
        // The album and its song are made together on the first import, so testing for the album
        // covers both. Their ids must stay equal to what LocalMidiAlbumId and LocalMidiSongId
        // return.
        if (!Find(albums, "local")) {
            albums.push_back({"local", "Local Midis", std::nullopt, std::nullopt, {}});
            songs.push_back({"local-song", "local", "Local Midis", 0, std::nullopt});
        }
        midis.push_back({path, "local-song", std::string(name), std::nullopt, "Local Midis", "Unknown"});
        return path;
    }
    // Answers even before the first import, when no such album is in the list yet.
    std::string LocalMidiAlbumId() const override { return "local"; }
    std::string LocalMidiSongId() const override { return "local-song"; }

private:
    // Works for any record with an id, and returns a copy of the first match, so the result stays
    // valid when the list changes.
    template <class R>
    static std::optional<R> Find(const std::vector<R>& list, std::string_view id) {
        for (const auto& r : list) {
            if (r.id == id) return r;
        }
        return std::nullopt;
    }
};

}  // namespace SongSelectTest
