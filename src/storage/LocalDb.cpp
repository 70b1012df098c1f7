/*
 * Maps a collection and an id to a file path and reads or writes one JSON document there. Each
 * path goes through CollectionPath, which vets the collection name, and document names also go
 * through EncodeDocumentId. Reads share ReadTree, which strips the byte order mark that WriteDoc
 * puts in front. Init must run first, since rootPath_ is empty until then and paths would be
 * relative to the working directory.
 */
#include "storage/LocalDb.h"

#include <algorithm>
#include <stdexcept>

#include "storage/DocumentFileName.h"
#include "toolkit/AtomicFile.h"
#include "toolkit/FileRead.h"
#include "toolkit/Format.h"

namespace Lumavell::Storage {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Dots, separators and colons are all refused, so a name can neither climb out of rootPath_ nor
// replace it as an absolute path would.
bool IsPlainCollectionName(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

}  // namespace

void LocalDb::Init(const fs::path& dataDirectory) {
    rootPath_ = dataDirectory / DB_FOLDER;
    for (std::string_view collection : {COLLECTION_MIDIS, COLLECTION_SONGS, COLLECTION_ALBUMS, COLLECTION_PERSONS}) {
        fs::path folder = CollectionPath(collection);
        fs::create_directories(folder);
        Systemf::RemoveStaleTemporaries(folder);
    }
}

fs::path LocalDb::CollectionPath(std::string_view collection) const {
    if (!IsPlainCollectionName(collection)) {
        throw std::invalid_argument("Not a collection name: \"" + std::string(collection) + "\"");
    }
    return rootPath_ / collection;
}

fs::path LocalDb::GetDocFilePath(std::string_view collection, std::string_view id) const {
    return CollectionPath(collection) / EncodeDocumentId(id);
}

// A file system error counts as absent, but a bad collection name or id still throws. The content
// is not looked at, so a damaged document exists too.
bool LocalDb::CheckDocExists(std::string_view collection, std::string_view id) const {
    std::error_code error;
    return fs::is_regular_file(GetDocFilePath(collection, id), error);
}

// Only a parse failure moves the file; an error from reading it passes straight through and leaves
// it in place.
Jsonf::Document LocalDb::ReadTree(const fs::path& path) const {
    std::string text = Systemf::ReadFileText(path);
    std::string_view body = text;
    if (body.starts_with(BOM)) body.remove_prefix(BOM.size());
    try {
        return json.Parse(body);
    } catch (const Jsonf::JsonError& e) {
        std::string reason = "Document " + path.string() + " is not JSON: " + e.what();
        // Kept for recovery, and out of the way of the next write of this id.
        try {
            fs::path aside = Systemf::MoveAside(path, true);
            Systemf::Log::Warning(
                Systemf::Format("Moved the damaged document {0} to {1}", path.string(), aside.string()));
        } catch (const std::exception& moveFailure) {
            // Caught here so that a failed move is only logged and the caller still gets the parse
            // error below.
            Systemf::Log::Warning(moveFailure.what());
        }
        throw std::runtime_error(reason);
    }
}

std::optional<Jsonf::Object> LocalDb::ReadDoc(std::string_view collection, std::string_view id) const {
    fs::path path = GetDocFilePath(collection, id);
    Jsonf::Document tree = ReadTree(path);
    // The literal null is a valid, empty answer, while a list, string, number or boolean is an
    // error.
    if (tree->IsNull()) return std::nullopt;
    const Jsonf::Object* object = tree->TryObject();
    if (object == nullptr) {
        throw std::runtime_error("Document " + path.string() + " holds a JSON " + Jsonf::KindName(tree->GetKind()) +
                                 ", not an object");
    }
    return *object;  // copied out of the document, onto the heap
}

void LocalDb::WriteDoc(std::string_view collection, std::string_view id, std::string_view text) {
    // The new content takes the document's place at Commit, so that call must follow both writes.
    // The text should bring no mark of its own, as ReadTree strips just one.
    Systemf::AtomicFileWriter out(GetDocFilePath(collection, id));
    out.Write(BOM);
    out.Write(text);
    out.Commit();
}

std::vector<std::string> LocalDb::ReadAllDocIds(std::string_view collection) const {
    fs::path folder = CollectionPath(collection);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::error_code error;
        // With the error code, an entry that cannot be examined is skipped instead of ending the
        // listing.
        if (entry.is_regular_file(error)) names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified. Sorting the encoded names makes the result repeatable,
    // though the decoded ids may not be in order themselves.
    std::sort(names.begin(), names.end());
    std::vector<std::string> ids;
    ids.reserve(names.size());
    for (const std::string& name : names) {
        if (std::optional<std::string> id = DecodeDocumentFileName(name)) {
            // Names that do not decode are skipped, silently if they start with a dot, as
            // documents moved aside do.
            ids.push_back(std::move(*id));
        } else if (!name.starts_with('.')) {
            Systemf::Log::Warning(
                Systemf::Format("Skipping {0}: not the file name of a document id", (folder / name).string()));
        }
    }
    return ids;
}

}  // namespace Lumavell::Storage
