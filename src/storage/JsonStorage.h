#pragma once
// The settings store: one JSON file "JsonStorage" in the data directory
// mapping fixed keys to the JSON text of one settings record each. Records
// are parsed back onto freshly made defaults, so a record stored by an older
// version gains the defaults of members added since.
//
//   JsonStorage store(dataDirectory);
//   store.Load();
//   auto ui = store.Get("V1_UI_STATE", UiStateProto::CreateDefault());
//   auto app = store.Load<AppConfigProto>("V1_APP_CONFIG");   // onto T::CreateDefault()
//   ...
//   store.Set("V1_UI_STATE", ui);                             // or Save(key, record)
//   store.Flush();
//
// The file is replaced atomically. A file that does not parse is moved aside
// to "JsonStorage.corrupt-<time>" with a warning, so the defaults written by
// the next Flush never overwrite it; a file that cannot be read at all is
// left where it is and not saved over; a file that parses but holds
// a damaged record is copied aside the same way before that record falls
// back to its defaults.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/JsonContext.h"
#include "storage/JsonOrderedMap.h"
#include "toolkit/Log.h"

namespace Lumavell::Storage {

class JsonStorage {
public:
    static constexpr std::string_view FILE_NAME = "JsonStorage";

    // Reads nothing yet.
    explicit JsonStorage(const std::filesystem::path& dataDirectory);

    // Reads the file into the map (keys already in the map are replaced). No
    // file leaves the map as it is. Never throws: failures are logged.
    void Load();

    // Fills defaultValue from the text stored under the key and returns it;
    // without an entry it comes back untouched. A stored text that does not
    // fit (or a removed entry) is logged, and the record keeps the defaults
    // of the members not filled before the failure. A value that is no
    // record (a list, a map, a tree) is replaced by the stored one instead.
    template <class T>
    T Get(std::string_view key, T defaultValue) {
        const std::optional<std::string>* stored = jsonStorage_.Find(key);
        if (stored == nullptr) return defaultValue;
        try {
            if (!stored->has_value()) throw Jsonf::JsonError("the entry was removed");
            if constexpr (Jsonf::Record<T>) json.Fill(**stored, defaultValue);
            else defaultValue = json.Parse<T>(**stored);
        } catch (const std::exception& e) {
            ReportDamagedEntry(key, e, stored->has_value());
        }
        return defaultValue;
    }
    // Get onto T::CreateDefault() (or T{} for a record without one).
    template <class T>
    T Load(std::string_view key) {
        if constexpr (requires { T::CreateDefault(); }) return Get<T>(key, T::CreateDefault());
        else return Get<T>(key, T{});
    }

    // Stores the record's text now (later changes to it are not seen). A
    // record that cannot be written throws and leaves the map unchanged.
    template <class T>
    void Set(std::string_view key, const T& value) {
        std::string text = json.Stringify(value);
        jsonStorage_.Set(std::string(key), std::move(text));
    }
    template <class T>
    void Save(std::string_view key, const T& value) {
        Set(key, value);
    }

    // The raw texts, for callers that keep their own trees.
    std::optional<std::string> GetText(std::string_view key) const;
    bool Contains(std::string_view key) const { return jsonStorage_.Contains(key); }
    void SetText(std::string_view key, std::optional<std::string> text);

    // Stores null under the key; the key stays in the map.
    void Remove(std::string_view key);

    // Writes the whole map to the file, atomically; a file that is a symlink
    // stays one and its target gets the text. Throws on failure (naming the
    // file); the previous file is then unchanged. A file that Load could not
    // read (no permission, no regular file, too large) is never replaced.
    void Flush();

    const std::filesystem::path& Path() const { return JSON_STORAGE_FILE_PATH; }
    const Jsonf::OrderedMap<std::optional<std::string>>& Entries() const { return jsonStorage_; }

    const std::filesystem::path JSON_STORAGE_FILE_PATH;
    Jsonf::JsonContext json;

private:
    void ReportDamagedEntry(std::string_view key, const std::exception& failure, bool keepCopy);
    void KeepCopyOfFile(std::string_view reason);

    Jsonf::OrderedMap<std::optional<std::string>> jsonStorage_;
    bool copyKept_ = false;
    bool unreadable_ = false;
};

}  // namespace Lumavell::Storage
