/*
 * Moves the settings between an in-memory map of optional texts and one JSON file. Load merges the
 * file into the map, and Flush writes the whole map back. Two flags link the calls: unreadable_,
 * set when Load cannot read the file, makes Flush refuse, and copyKept_ limits the copies made for
 * damaged entries to one per Load.
 */
#include "storage/JsonStorage.h"

#include "toolkit/AtomicFile.h"
#include "toolkit/FileRead.h"
#include "toolkit/Format.h"

namespace Lumavell::Storage {
namespace fs = std::filesystem;
using Systemf::Format;
using Systemf::Log;

namespace {
constexpr std::string_view BOM = "\xEF\xBB\xBF";
}

JsonStorage::JsonStorage(const fs::path& dataDirectory) : JSON_STORAGE_FILE_PATH(dataDirectory / FILE_NAME) {}

void JsonStorage::Load() {
    const fs::path& file = JSON_STORAGE_FILE_PATH;
    copyKept_ = false;
    // With an empty data directory the path is just the file name and has no parent, so the
    // current directory is used.
    fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    Systemf::RemoveStaleTemporaries(folder, FILE_NAME);
    // Cleared before the check for a missing file, so a file that has gone since an earlier failed
    // Load no longer blocks Flush.
    unreadable_ = false;
    std::error_code missing;
    // A link to nowhere is no file either: the first save creates its target.
    // Any other failure to look (no permission on the folder) is for the
    // read to report.
    if (fs::status(file, missing).type() == fs::file_type::not_found) return;

    std::string text;
    try {
        text = Systemf::ReadFileText(file);
    } catch (const Systemf::FileReadError& e) {
        // Nothing is known about what the file holds, so it is neither moved
        // aside nor saved over.
        unreadable_ = true;
        Log::Error(
            Format("{0}; the settings start from their defaults and the file is left as it is", std::string(e.what())));
        return;
    }
    Jsonf::Document tree;
    try {
        std::string_view body = text;
        // A leading byte order mark is not part of the JSON text, so it is cut off before parsing.
        if (body.starts_with(BOM)) body.remove_prefix(BOM.size());
        tree = json.Parse(body);
        // A list or a bare number parses without error but has no keys to load, so it is thrown
        // into the same path as a file that does not parse.
        if (!tree->IsObject()) {
            throw Jsonf::JsonError(std::string("the root is a JSON ") + Jsonf::KindName(tree->GetKind()) +
                                   ", not an object");
        }
    } catch (const std::exception& e) {
        Log::Error(Format("Cannot load the settings file {0}: {1}", file.string(), std::string(e.what())));
        try {
            fs::path aside = Systemf::MoveAside(file);
            Log::Warning(Format("Moved the settings file {0} to {1}; the settings start from their defaults",
                                file.string(), aside.string()));
        } catch (const std::exception& moveFailure) {
            Log::Error(moveFailure.what());
        }
        // The map is filled only after the whole file has parsed, so on this path it still holds
        // just what it held before.
        return;
    }

    // For {"a":"1","b":null,"c":5}, a gets the text 1, b is stored without a text, and c is logged
    // and skipped. The null keeps b known as a removed entry. As c never enters the map from here,
    // a later Flush would not write it back, which is why the file is copied first.
    for (const auto& [key, value] : tree->AsObject()) {
        if (const Jsonf::String* text = value.TryString()) {
            jsonStorage_.Set(std::string(key), std::string(*text));
        } else if (value.IsNull()) {
            jsonStorage_.Set(std::string(key), std::nullopt);
        } else {
            Log::Error(Format("Settings file {0}: the entry {1} holds a JSON {2}, not a text", file.string(),
                              std::string(key), Jsonf::KindName(value.GetKind())));
            KeepCopyOfFile("a damaged entry");
        }
    }
}

// Get calls this from its catch block. For a removed entry it passes keepCopy as false, since
// there is no stored text to lose.
void JsonStorage::ReportDamagedEntry(std::string_view key, const std::exception& failure, bool keepCopy) {
    Log::Error(Format("Cannot read the setting {0} from {1}: {2}", std::string(key), JSON_STORAGE_FILE_PATH.string(),
                      std::string(failure.what())));
    if (keepCopy) KeepCopyOfFile("a damaged setting");
}

void JsonStorage::KeepCopyOfFile(std::string_view reason) {
    if (copyKept_) return;
    std::error_code missing;
    // An entry set in memory can be damaged before any file exists, and then there is nothing to
    // copy.
    if (!fs::exists(JSON_STORAGE_FILE_PATH, missing)) return;
    try {
        fs::path copy = Systemf::CopyAside(JSON_STORAGE_FILE_PATH);
        // Set only after the copy succeeded, so a failed attempt is repeated at the next damaged
        // entry.
        copyKept_ = true;
        Log::Warning(Format("Kept a copy of the settings file {0} with {1} as {2}", JSON_STORAGE_FILE_PATH.string(),
                            std::string(reason), copy.string()));
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
}

std::optional<std::string> JsonStorage::GetText(std::string_view key) const {
    const std::optional<std::string>* stored = jsonStorage_.Find(key);
    // A missing key and a removed entry both give nullopt; Contains tells them apart.
    return stored ? *stored : std::nullopt;
}

// The text is not checked here. One that does not parse shows up only when Get reads it.
void JsonStorage::SetText(std::string_view key, std::optional<std::string> text) {
    jsonStorage_.Set(std::string(key), std::move(text));
}

void JsonStorage::Remove(std::string_view key) { jsonStorage_.Set(std::string(key), std::nullopt); }

void JsonStorage::Flush() {
    if (unreadable_) {
        throw std::runtime_error(
            Format("the settings file {0} could not be read when it was loaded, and saving "
                   "would replace what it holds",
                   JSON_STORAGE_FILE_PATH.string()));
    }
    // A settings file that is a link (to a synced folder, say) stays one.
    Systemf::WriteFileAtomically(JSON_STORAGE_FILE_PATH, json.Stringify(jsonStorage_), Systemf::Durability::Synced,
                                 Systemf::Links::WriteThrough);
}

}  // namespace Lumavell::Storage
