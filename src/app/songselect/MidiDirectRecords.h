#pragma once
// What a download from the MIDI directory keeps: the piece's file in the web
// cache under its hash, and its records in the document store, from which the
// catalogue lists it. Everything the service sends is checked before it names
// a file: the hash must be an MD5 text and every id must be one the store can
// turn into a file name.

#include <optional>
#include <string>
#include <string_view>

#include "storage/LocalDb.h"
#include "storage/MidiProto.h"

namespace Lumavell::Levels::SongSelect {

// 32 lower-case hexadecimal digits.
bool IsMidiHash(std::string_view text);

// Why the piece cannot be downloaded into `db`, or nothing when it can: a
// hash that is no MD5 text, a record with no id, or an id the store refuses.
std::optional<std::string> WhyNotDownloadable(const Storage::Protos::Api::MidiProto& midi, const Storage::LocalDb& db);

// Writes the MIDI record to "midis" under its id, and the song, album,
// author and composer it carries (when present, each with an id) to "songs",
// "albums" and "persons". Ids are checked before anything is written, so a
// refused id stores nothing; throws naming what failed.
void StoreMidiRecords(Storage::LocalDb& db, const Storage::Protos::Api::MidiProto& midi);

}  // namespace Lumavell::Levels::SongSelect
