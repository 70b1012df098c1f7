#pragma once
// The local document store: one JSON file per catalogue record, grouped in
// collections under "<data directory>/Db".
//
//   LocalDb db;
//   db.Init(dataDirectory);
//   db.WriteDoc(LocalDb::COLLECTION_SONGS, song._id, song);
//   auto song = db.ReadDoc<SongProto>(LocalDb::COLLECTION_SONGS, id);
//   for (const SongProto& s : db.ReadAllDocs<SongProto>(LocalDb::COLLECTION_SONGS)) ...
//
// Ids become file names through EncodeDocumentId, so any id is stored safely
// and no id reaches outside its collection. Every write replaces the file
// atomically. A document that does not parse is moved aside (to a hidden
// ".<name>.corrupt-<time>") with a warning and its read fails naming the
// file; ReadAllDocs logs such a document and goes on with the others.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/JsonContext.h"
#include "toolkit/Log.h"

namespace Lumavell::Storage {

class LocalDb {
public:
    static constexpr std::string_view DB_FOLDER = "Db";
    static constexpr std::string_view COLLECTION_MIDIS = "midis";
    static constexpr std::string_view COLLECTION_SONGS = "songs";
    static constexpr std::string_view COLLECTION_ALBUMS = "albums";
    static constexpr std::string_view COLLECTION_PERSONS = "persons";

    // rootPath = dataDirectory/Db; creates the four collection folders and
    // removes temporary files an interrupted write left behind.
    void Init(const std::filesystem::path& dataDirectory);

    // Throw std::invalid_argument for a collection that is no plain name
    // (letters, digits, '_' and '-') or an id that cannot be a file name.
    std::filesystem::path GetDocFilePath(std::string_view collection, std::string_view id) const;
    bool CheckDocExists(std::string_view collection, std::string_view id) const;

    // The parsed document; nothing when it holds the literal null. A
    // document that is no object fails.
    std::optional<Jsonf::Object> ReadDoc(std::string_view collection, std::string_view id) const;
    template <class T>
    T ReadDoc(std::string_view collection, std::string_view id) const {
        std::filesystem::path path = GetDocFilePath(collection, id);
        Jsonf::Document tree = ReadTree(path);
        try {
            return json.Parse<T>(tree);
        } catch (const Jsonf::JsonError& e) {
            throw std::runtime_error("Document " + path.string() + " does not fit its record: " + e.Message());
        }
    }

    // Writes Stringify(value) (a record or a tree) as the document.
    template <class T>
    requires(!Jsonf::Text<T>) void WriteDoc(std::string_view collection, std::string_view id, const T& value) {
        WriteDoc(collection, id, std::string_view(json.Stringify(value)));
    }
    // Writes the text unchanged as the document.
    void WriteDoc(std::string_view collection, std::string_view id, std::string_view text);

    // The ids of the collection's documents, sorted by file name.
    std::vector<std::string> ReadAllDocIds(std::string_view collection) const;
    // Every document that reads as T; the others are logged and skipped.
    template <class T>
    std::vector<T> ReadAllDocs(std::string_view collection) const {
        std::vector<T> docs;
        for (const std::string& id : ReadAllDocIds(collection)) {
            try {
                docs.push_back(ReadDoc<T>(collection, id));
            } catch (const std::exception& e) {
                Systemf::Log::Error(e.what());
            }
        }
        return docs;
    }

    const std::filesystem::path& RootPath() const { return rootPath_; }

    Jsonf::JsonContext json;

private:
    std::filesystem::path CollectionPath(std::string_view collection) const;
    Jsonf::Document ReadTree(const std::filesystem::path& path) const;

    std::filesystem::path rootPath_;
};

}  // namespace Lumavell::Storage

namespace Lumavell::Net {
using Storage::LocalDb;
}
