/*
 * Fills a map from entry name to bytes with the store's catalogue, then turns that map into a ZIP
 * in a second pass. Records are filtered while the map fills, so the archive step has no choices
 * left to make. The map owns the bytes the archive points at, so it must stay alive and unchanged
 * until zip_close has run. A failure in the archive step throws, and the target path is touched
 * only by the final rename.
 */
#include "server/commands/CatalogueBundle.h"

#include <zip.h>

#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "storage/JsonContext.h"
#include "toolkit/Log.h"

namespace Lumavell::Server {

namespace {

const std::string BOM = "\xef\xbb\xbf";

// A document id becomes a file name in the game's data folder.
bool IsPlainFileName(std::string_view id) {
    // An id such as "../x" or "a/b" would name an entry outside its collection's folder, so
    // separators and the two dot names are refused.
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
           id.find('\\') == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

struct ZipCloser {
    // Discarding drops the archive without writing it, so an exception before zip_close commits
    // nothing.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

std::time_t FixedTime() {
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon stays 0 for January; timegm reads the fields as UTC.
    tm.tm_year = 80;  // 1980-01-01, the earliest time a ZIP entry can carry
    tm.tm_mday = 1;
    return timegm(&tm);
}

}  // namespace

BundleSummary WriteCatalogueBundle(ServiceStore& store, const std::filesystem::path& path) {
    const MidiBundleProto bundle = store.Bundle();
    const Jsonf::JsonContext json;
    std::map<std::string, std::string> entries;  // sorted, as the game's bundle script sorts them
    auto document = [&](const char* collection, const std::optional<std::string>& id, const auto& record) {
        if (!id || !IsPlainFileName(*id)) {
            Systemf::Log::Warning(std::string("Bundle: a record of ") + collection +
                                  " without a usable id is left out");
            return false;
        }
        entries[std::string("Db/") + collection + "/" + *id] = BOM + json.Stringify(record);
        return true;
    };
    BundleSummary summary;
    for (const auto& album : bundle.albums) document("albums", album._id, album);
    for (const auto& song : bundle.songs) document("songs", song._id, song);
    for (const auto& person : bundle.persons) document("persons", person._id, person);
    for (const auto& midi : bundle.midis) {
        if (!midi.hash) continue;
        std::optional<std::string> bytes = store.MidiBytes(*midi.hash);
        // The bytes are tested first, so a MIDI without a stored file gets no document either, and
        // one without a usable id gets no WebCache entry.
        if (!bytes || !document("midis", midi._id, midi)) continue;
        entries["WebCache/" + *midi.hash] = std::move(*bytes);
        ++summary.midiCount;
    }
    summary.entryCount = entries.size();

    std::filesystem::path temporary = path;
    temporary += ".part";
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) throw std::runtime_error("Cannot create the bundle " + temporary.string());
    const std::time_t fixed = FixedTime();
    for (const auto& [name, content] : entries) {
        // The archive reads the bytes when it is closed; `entries` outlives that.
        zip_source_t* source = zip_source_buffer(archive.get(), content.data(), content.size(), 0);
        if (source == nullptr) throw std::runtime_error("Cannot add " + name + " to the bundle");
        const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
        // The archive takes over the source only when the add succeeds; after a failure it is
        // still ours to free.
        if (index < 0) {
            zip_source_free(source);
            throw std::runtime_error("Cannot add " + name + " to the bundle: " + zip_strerror(archive.get()));
        }
        zip_file_set_mtime(archive.get(), static_cast<zip_uint64_t>(index), fixed, 0);
        zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    }
    // zip_close frees the archive only on success. After a failure the unique_ptr still owns it
    // and discards it during the throw; after success it must be released, or it would be freed
    // twice.
    if (zip_close(archive.get()) != 0) {
        const std::string why = zip_strerror(archive.get());
        throw std::runtime_error("Cannot write the bundle " + temporary.string() + ": " + why);
    }
    archive.release();  // closed
    std::filesystem::rename(temporary, path);
    return summary;
}

}  // namespace Lumavell::Server
