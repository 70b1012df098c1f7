#pragma once
// A catalogue bundle of what the service holds, in the layout the game
// unpacks into its data folder:
//   Db/albums/<id>, Db/songs/<id>, Db/persons/<id>, Db/midis/<id>   one JSON document each
//   WebCache/<hash>                                                  the MIDI files, named by hash
// Documents are UTF-8 JSON after a byte-order mark, as the game's own bundle
// script writes them; entries are sorted and dated 1980-01-01, so the same
// catalogue gives the same bytes.

#include <cstddef>
#include <filesystem>

#include "server/store/ServiceStore.h"

namespace Lumavell::Server {

struct BundleSummary {
    std::size_t midiCount = 0;
    std::size_t entryCount = 0;
};

// Writes the ZIP under a temporary name beside `path` and then renames it,
// so a reader never sees half a bundle. Throws std::runtime_error.
BundleSummary WriteCatalogueBundle(ServiceStore& store, const std::filesystem::path& path);

}  // namespace Lumavell::Server
