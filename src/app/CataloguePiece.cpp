/*
 * Makes a catalogue arrangement the chosen piece by parsing its file, then writing its id, notes
 * and texts into the shared scheduler state. Moving to the next piece repeats that step along the
 * catalogue's order until a file can be read. The cover comes separately: choosing clears it, and
 * the loader, called after a choice, works from the id that choice stored.
 */
#include "app/CataloguePiece.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <stdexcept>

#include "app/songselect/SongSelectPageScheduler.h"
#include "net/webcache/WebCache.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels {

using SongSelect::GetStringOrUnkonwn;

namespace {

// Missing, empty and all-space names count alike, since all_of is true for an empty string. The
// unsigned char parameter keeps negative values away from isspace.
bool IsBlank(const std::optional<std::string>& s) {
    return !s || std::all_of(s->begin(), s->end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

std::string CataloguePieceSubtitle(const SongSelect::SongCatalogue& catalogue, const SongSelect::CatalogueMidi& midi) {
    std::optional<std::string> albumName = midi.sourceAlbumName;
    std::optional<std::string> songName = midi.sourceSongName;
    // Pieces linked to a catalogue song may carry no names of their own.
    if (IsBlank(albumName) || IsBlank(songName)) {
        if (const auto song = catalogue.QuerySongById(midi.songId)) {
            // Each name is filled in by itself: an arrangement with a song name but no album keeps
            // the first and borrows only the second.
            if (IsBlank(songName)) songName = song->name;
            if (IsBlank(albumName)) {
                if (const auto album = catalogue.QueryAlbumById(song->albumId)) albumName = album->name;
            }
        }
    }
    return Systemf::Format("{0} \xE2\x80\xA2 {1}", GetStringOrUnkonwn(albumName), GetStringOrUnkonwn(songName));
}

void ChooseCataloguePiece(GameScheduler& game, const SongSelect::SongCatalogue& catalogue,
                          const SongSelect::CatalogueMidi& midi) {
    // Both objects are built in locals first, so a failure while reading or parsing leaves the
    // earlier piece whole.
    std::shared_ptr<const Dozud::V3::MidiFile> file;
    std::shared_ptr<const Dozud::V3::NoteSequenceCollection> sequences;
    try {
        file = std::make_shared<const Dozud::V3::MidiFile>(catalogue.ReadMidiBytes(midi.id));
        sequences = std::make_shared<const Dozud::V3::NoteSequenceCollection>(file);
    } catch (const std::exception& e) {
        throw std::runtime_error("The MIDI \"" + GetStringOrUnkonwn(midi.name) + "\" cannot be played: " + e.what());
    }
    game.midiId = midi.id;
    game.midiFile = std::move(file);
    game.noteSequenceCollection = std::move(sequences);
    game.title = GetStringOrUnkonwn(midi.name);
    game.subtitle = CataloguePieceSubtitle(catalogue, midi);
    game.backgroundTexture = nullptr;
}

void LoadChosenPieceCover(GameScheduler& game, const SongSelect::SongCatalogue& catalogue,
                          std::function<void(std::shared_ptr<Engine::Texture>)> done) {
    const auto detail = catalogue.QueryMidiDetailById(game.midiId);
    Net::WebCache* cache = Net::WebCache::instance;
    if (!detail || IsBlank(detail->coverBlurUrl) || cache == nullptr) return done(nullptr);
    cache->LoadTexture(*detail->coverBlurUrl,
                       [&game, chosen = game.midiId, done = std::move(done)](Net::TextureLoadJob& job) {
                           const std::shared_ptr<Engine::Texture>& cover = job.GetData();
                           if (!cover) Systemf::Log::Warning("No cover for " + chosen + ": " + job.Error());
                           // A late cover still belongs to the next plays of its piece.
                           if (cover && game.midiId == chosen) game.backgroundTexture = cover;
                           done(cover);
                       });
}

bool ChooseNextCataloguePiece(GameScheduler& game, const SongSelect::SongCatalogue& catalogue) {
    const std::string played = game.midiId;
    std::string from = played;
    for (int tried = 0; tried <= MAX_PASSED_OVER; ++tried) {
        const auto midi = catalogue.QueryNextMidiById(from);
        // The comparison waits until one piece has failed, so a lone piece that follows itself can
        // be played again. With A played, and B and C damaged in a ring of three, the tries go B,
        // C, then back to A, and the search ends.
        if (!midi || (tried > 0 && midi->id == played)) return false;
        try {
            ChooseCataloguePiece(game, catalogue, *midi);
            return true;
        } catch (const std::exception& e) {
            Systemf::Log::Error(e.what());
            from = midi->id;
        }
    }
    return false;
}

}  // namespace Lumavell::Levels
