#pragma once
// An arrangement of the catalogue made the chosen piece of the application
// state, as the result screen's Next and Random do before they start the
// gameplay level:
//
//   if (auto midi = catalogue.QueryNextMidiById(game.midiId)) ChooseCataloguePiece(game, catalogue, *midi);

#include <functional>
#include <memory>
#include <string>

#include "app/GameScheduler.h"
#include "app/songselect/SongCatalogue.h"

namespace Lumavell::Levels {

// Reads and parses the arrangement's file and stores it, its notes, its name
// (title) and its album and song (subtitle). The cover, the old piece's, is
// dropped: LoadChosenPieceCover fetches the new one.
// Throws std::runtime_error naming the arrangement when its file cannot be
// read or parsed; the application state is then unchanged.
void ChooseCataloguePiece(GameScheduler& game, const SongSelect::SongCatalogue& catalogue,
                          const SongSelect::CatalogueMidi& midi);

// The arrangement after the chosen piece in browsing order made the chosen
// piece. Arrangements that cannot be read are logged as errors and passed
// over, at most MAX_PASSED_OVER of them, so one damaged file does not stop
// the way through the catalogue. False when there is no next arrangement,
// or the way came back to the chosen piece, or none tried could be read.
inline constexpr int MAX_PASSED_OVER = 32;
bool ChooseNextCataloguePiece(GameScheduler& game, const SongSelect::SongCatalogue& catalogue);

// The chosen piece's cover (the blurred one behind the levels, as its detail
// page shows it) through the web cache: stored in the application state when
// it comes and the piece is still the chosen one, and handed to `done` (on
// the main thread), or none to `done` when the piece has no cover, there is
// no web cache or the download fails. The scheduler must outlive the cache.
void LoadChosenPieceCover(GameScheduler& game, const SongSelect::SongCatalogue& catalogue,
                          std::function<void(std::shared_ptr<Engine::Texture>)> done);

// "Album • Song" from the names the arrangement carries; a name it lacks is
// taken from its catalogue song and album, then "Unknown".
std::string CataloguePieceSubtitle(const SongSelect::SongCatalogue& catalogue, const SongSelect::CatalogueMidi& midi);

}  // namespace Lumavell::Levels
