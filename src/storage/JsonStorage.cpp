#include "storage/JsonStorage.h"

#include "storage/AtomicFile.h"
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
    fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    RemoveStaleTemporaries(folder, FILE_NAME);
    std::error_code missing;
    if (!fs::exists(fs::symlink_status(file, missing))) return;

    Jsonf::Document tree;
    try {
        std::string text = ReadFileText(file);
        std::string_view body = text;
        if (body.starts_with(BOM)) body.remove_prefix(BOM.size());
        tree = json.Parse(body);
        if (!tree->IsObject()) {
            throw Jsonf::JsonError(std::string("the root is a JSON ") + Jsonf::KindName(tree->GetKind()) +
                                   ", not an object");
        }
    } catch (const std::exception& e) {
        Log::Error(Format("Cannot load the settings file {0}: {1}", file.string(), std::string(e.what())));
        try {
            fs::path aside = MoveAside(file);
            Log::Warning(Format("Moved the settings file {0} to {1}; the settings start from their defaults",
                                file.string(), aside.string()));
        } catch (const std::exception& moveFailure) {
            Log::Error(moveFailure.what());
        }
        return;
    }

    for (const auto& [key, value] : tree->AsObject()) {
        if (const Jsonf::String* text = value.TryString()) {
            jsonStorage_.Set(std::string(key), std::string(*text));
        } else if (value.IsNull()) {
            jsonStorage_.Set(std::string(key), std::nullopt);
        } else {
            Log::Error(Format("Settings file {0}: the entry {1} holds a JSON {2}, not a text", file.string(), std::string(key),
                              Jsonf::KindName(value.GetKind())));
            KeepCopyOfFile("a damaged entry");
        }
    }
}

void JsonStorage::ReportDamagedEntry(std::string_view key, const std::exception& failure, bool keepCopy) {
    Log::Error(Format("Cannot read the setting {0} from {1}: {2}", std::string(key), JSON_STORAGE_FILE_PATH.string(),
                      std::string(failure.what())));
    if (keepCopy) KeepCopyOfFile("a damaged setting");
}

void JsonStorage::KeepCopyOfFile(std::string_view reason) {
    if (copyKept_) return;
    std::error_code missing;
    if (!fs::exists(JSON_STORAGE_FILE_PATH, missing)) return;
    try {
        fs::path copy = CopyAside(JSON_STORAGE_FILE_PATH);
        copyKept_ = true;
        Log::Warning(Format("Kept a copy of the settings file {0} with {1} as {2}", JSON_STORAGE_FILE_PATH.string(),
                            std::string(reason), copy.string()));
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
}

std::optional<std::string> JsonStorage::GetText(std::string_view key) const {
    const std::optional<std::string>* stored = jsonStorage_.Find(key);
    return stored ? *stored : std::nullopt;
}

void JsonStorage::SetText(std::string_view key, std::optional<std::string> text) {
    jsonStorage_.Set(std::string(key), std::move(text));
}

void JsonStorage::Remove(std::string_view key) { jsonStorage_.Set(std::string(key), std::nullopt); }

void JsonStorage::Flush() { WriteFileAtomically(JSON_STORAGE_FILE_PATH, json.Stringify(jsonStorage_)); }

}  // namespace Lumavell::Storage
