/*
 * Turns one MIDI record received from the service into a series of document writes, and can tell
 * beforehand whether its ids allow that. The check and the store go through the same list builder,
 * which tests the ids and queues deferred writes without writing anything itself. The check drops
 * the list and turns an exception into a reason text; the store runs the list in order and lets
 * exceptions through to its caller.
 */
#include "app/songselect/MidiDirectRecords.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "toolkit/Log.h"

namespace Lumavell::Levels::SongSelect {

namespace Api = Storage::Protos::Api;
using Storage::LocalDb;

namespace {

// `write` captures the MIDI record by reference, so an entry must not be kept longer than the
// record it was built from.
struct PendingWrite {
    std::string_view collection;
    std::string id;
    std::function<void(LocalDb&)> write;
};

// The writes of one download, ids checked; throws std::invalid_argument for a refused id.
std::vector<PendingWrite> Writes(const LocalDb& db, const Api::MidiProto& midi) {
    std::vector<PendingWrite> writes;
    // A part without an id is logged and skipped, so it does not stop the others; an id the store
    // refuses ends the whole list by exception.
    auto add = [&](std::string_view collection, const std::optional<std::string>& id, const char* what,
                   std::function<void(LocalDb&)> write) {
        if (!id || id->empty()) {
            Systemf::Log::Warning(std::string("The downloaded MIDI's ") + what + " has no id and is not kept");
            return;
        }
        db.GetDocFilePath(collection, *id);  // throws for an id that cannot be a file name
        writes.push_back({collection, *id, std::move(write)});
    };
    // Tested before `add`, which would only warn about a missing id and let the song and persons
    // be kept without their MIDI record.
    if (!midi._id || midi._id->empty()) throw std::invalid_argument("the MIDI record has no id");
    add(LocalDb::COLLECTION_MIDIS, midi._id, "record",
        [&midi](LocalDb& d) { d.WriteDoc(LocalDb::COLLECTION_MIDIS, *midi._id, midi); });
    if (midi.song) {
        add(LocalDb::COLLECTION_SONGS, midi.song->_id, "song",
            [&midi](LocalDb& d) { d.WriteDoc(LocalDb::COLLECTION_SONGS, *midi.song->_id, *midi.song); });
    }
    if (midi.album) {
        add(LocalDb::COLLECTION_ALBUMS, midi.album->_id, "album",
            [&midi](LocalDb& d) { d.WriteDoc(LocalDb::COLLECTION_ALBUMS, *midi.album->_id, *midi.album); });
    }
    if (midi.author) {
        add(LocalDb::COLLECTION_PERSONS, midi.author->_id, "author",
            [&midi](LocalDb& d) { d.WriteDoc(LocalDb::COLLECTION_PERSONS, *midi.author->_id, *midi.author); });
    }
    // Author and composer share one collection. When both have the same id, two writes are queued
    // for it and the composer's runs last.
    if (midi.composer) {
        add(LocalDb::COLLECTION_PERSONS, midi.composer->_id, "composer",
            [&midi](LocalDb& d) { d.WriteDoc(LocalDb::COLLECTION_PERSONS, *midi.composer->_id, *midi.composer); });
    }
    return writes;
}

// A text from the service as a message shows it: short, printable ASCII.
std::string Shown(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 40)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    if (text.size() > 40) out += "...";
    return out;
}

}  // namespace

bool IsMidiHash(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::string> WhyNotDownloadable(const Api::MidiProto& midi, const LocalDb& db) {
    if (!midi.hash || !IsMidiHash(*midi.hash)) {
        return "its hash \"" + Shown(midi.hash.value_or("")) + "\" is no MD5 hash (32 lower-case hexadecimal digits)";
    }
    try {
        // Called only for its exceptions: the list is discarded, though a part without an id is
        // still logged.
        Writes(db, midi);
    } catch (const std::exception& e) {
        return std::string("its records cannot be kept: ") + e.what();
    }
    return std::nullopt;
}

void StoreMidiRecords(LocalDb& db, const Api::MidiProto& midi) {
    // The list is complete before the loop's first write runs, so an id refused late in the record
    // still leaves the store unchanged.
    for (const PendingWrite& w : Writes(db, midi)) w.write(db);
}

}  // namespace Lumavell::Levels::SongSelect
