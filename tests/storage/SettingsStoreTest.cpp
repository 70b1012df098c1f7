/*
 * Drives JsonStorage through real files, with a temporary folder for each test. Load reads the
 * file, typed calls turn single entries into records and back, and Flush writes the entries out.
 * An entry's value is itself JSON text held as a string, which is why the expected file contents
 * are quoted twice. Two kinds of trouble are kept apart: content that was read but is damaged is
 * preserved under another name and saving goes on, while a file that could not be read stays where
 * it is and Flush throws.
 */
#include "storage/JsonStorage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "StorageTestSupport.h"
#include "storage/AppConfigProto.h"
#include "storage/UiStateProto.h"

using namespace Lumavell::Storage;
using namespace Lumavell::Storage::Protos::Json::V1;
using namespace Lumavell::Storage::Testing;
using Systemf::LogLevel;
namespace fs = std::filesystem;

namespace {

// Stands for the records other subsystems store here.
struct VolumeRecord {
    // The bare value 0 differs from the 7 of CreateDefault, so a test can tell which of the two a
    // load fell back to.
    std::int32_t level = 0;
    std::vector<float> curve;
    JSONF_MEMBERS(VolumeRecord, level, curve)
    static VolumeRecord CreateDefault() { return {7, {0.5f}}; }
};

// Compares member by member, floats exactly. A member added to the record must be added here as
// well, or the round-trip and default checks will not notice when it is lost.
bool operator==(const AppConfigProto& a, const AppConfigProto& b) {
    return a.displayLang == b.displayLang && a.translateUserGeneratedContent == b.translateUserGeneratedContent &&
           a.synthVolume == b.synthVolume && a.synthMaxVoices == b.synthMaxVoices &&
           a.sampleRateDownscale == b.sampleRateDownscale && a.audioBufferUpscale == b.audioBufferUpscale &&
           a.networkEndpoint == b.networkEndpoint && a.synthQuality == b.synthQuality && a.serviceUrl == b.serviceUrl &&
           a.regionalServiceUrl == b.regionalServiceUrl && a.serviceCaFile == b.serviceCaFile &&
           a.webCacheSizeMiB == b.webCacheSizeMiB && a.storageHost == b.storageHost &&
           a.fallbackStorageBucket == b.fallbackStorageBucket && a.regionalStorageHost == b.regionalStorageHost &&
           a.chatGroupUrl == b.chatGroupUrl && a.chatServerUrl == b.chatServerUrl;
}

// The rest of such a name is not fixed, so copies are recognised by their prefix and counted by
// the callers.
std::vector<std::string> AsideCopies(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& name : ListNames(dir)) {
        if (name.starts_with("JsonStorage.corrupt-")) names.push_back(name);
    }
    return names;
}

// Loads the store; should the load wait on a named pipe, a writer opens it
// after a few seconds so the test ends (and fails) instead of hanging.
bool LoadsWithoutWaiting(JsonStorage& store) {
    // Shared by both threads: done lets the watchdog stop early, and waited records that the load
    // needed its help.
    std::atomic<bool> done{false}, waited{false};
    std::thread watchdog([&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done) return;
        waited = true;
        // With O_NONBLOCK, opening a pipe that has no reader fails at once instead of blocking the
        // watchdog too. If the load is waiting in its own open, this wakes it, and the close then
        // gives it end of file.
        int fd = ::open(store.Path().c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    store.Load();
    // Must be set before the join, or the watchdog would run out its five seconds and report a
    // wait that did not happen.
    done = true;
    watchdog.join();
    return !waited;
}

}  // namespace

TEST(JsonStorage, FreshInstallationGivesDefaultsAndWritesTheFourKeysInOrder) {
    TempFolder dir;
    JsonStorage store(dir.path());
    store.Load();
    AppConfigProto app = store.Load<AppConfigProto>("V1_APP_CONFIG");
    EXPECT_TRUE(app == AppConfigProto::CreateDefault());
    EXPECT_EQ(app.synthMaxVoices, 128);
    UiStateProto ui = store.Get("V1_UI_STATE", UiStateProto::CreateDefault());
    EXPECT_EQ(ui.selectedAlbumId, std::nullopt);

    // The order of these first writes is the key order expected in the file: UI state, synth,
    // gameplay, then app config, although the app config was loaded first.
    store.Set("V1_UI_STATE", ui);
    store.SetText("V1_MIDI_SYNTH_CONFIGS", "{}");
    store.Save("V1_GAMEPLAY_CONFIG", VolumeRecord::CreateDefault());
    // The default language follows the machine's locale, so it is pinned to make the expected text
    // the same everywhere.
    app.displayLang = "ja";
    store.Set("V1_APP_CONFIG", app);
    store.Flush();
    EXPECT_EQ(GetFile(dir / "JsonStorage"),
              R"({"V1_UI_STATE":"{\"albumSelectScrollViewPositionY\":0,\"selectedAlbumId\":null,)"
              R"(\"songSelectScrollViewPositionY\":0,\"selectedSongId\":null,\"selectedMidiId\":null}",)"
              R"("V1_MIDI_SYNTH_CONFIGS":"{}","V1_GAMEPLAY_CONFIG":"{\"level\":7,\"curve\":[0.5]}",)"
              R"("V1_APP_CONFIG":"{\"displayLang\":\"ja\",\"translateUserGeneratedContent\":true,)"
              R"(\"synthVolume\":-8,\"synthMaxVoices\":128,\"sampleRateDownscale\":1,)"
              R"(\"audioBufferUpscale\":0,\"networkEndpoint\":0,\"synthQuality\":0,)"
              R"(\"serviceUrl\":\"wss://localhost:8443/websocket\",)"
              R"(\"regionalServiceUrl\":\"wss://localhost:8443/websocket\",\"serviceCaFile\":\"\",)"
              R"(\"webCacheSizeMiB\":512,\"storageHost\":\"https://storage.lumavell.net\",)"
              R"(\"fallbackStorageBucket\":\"https://bucket.lumavell.net/storage\",)"
              R"(\"regionalStorageHost\":\"https://storage-asia.lumavell.net\",)"
              R"(\"chatGroupUrl\":\"https://lumavell.net/chat/group\",)"
              R"(\"chatServerUrl\":\"https://lumavell.net/chat/server\"}"})");
    // The only name left is the settings file, so no temporary and no copy remains after the save.
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"JsonStorage"});
}

TEST(JsonStorage, RecordsRoundTripThroughTheFile) {
    TempFolder dir;
    UiStateProto ui;
    ui.albumSelectScrollViewPositionY = -120.5f;
    // The quote and the newline must survive two levels of escaping, once in the record's text and
    // once in the string that holds it in the file. The id below covers UTF-8 beyond ASCII, and
    // selectedSongId stays null.
    ui.selectedAlbumId = "album \"one\"\n";
    ui.selectedMidiId = "\xe6\x9b\xb2";
    AppConfigProto app = AppConfigProto::CreateDefault();
    // 0.1 has no exact binary form, so the exact comparison below holds only if enough digits are
    // written to read back the same float.
    app.synthVolume = 0.1f;
    app.networkEndpoint = 1;
    app.synthQuality = 1;
    app.regionalServiceUrl = "wss://asia.example:9443/websocket";
    app.serviceCaFile = "/etc/lumavell/ca.pem";
    {
        // This store is gone before the second one loads, so what is read below can only come from
        // the file.
        JsonStorage store(dir.path());
        store.Set("V1_UI_STATE", ui);
        store.Set("V1_APP_CONFIG", app);
        store.Set("other", VolumeRecord{3, {1, 2.25f}});
        store.Flush();
    }
    JsonStorage store(dir.path());
    store.Load();
    UiStateProto readUi = store.Load<UiStateProto>("V1_UI_STATE");
    EXPECT_EQ(readUi.albumSelectScrollViewPositionY, -120.5f);
    EXPECT_EQ(readUi.selectedAlbumId, ui.selectedAlbumId);
    EXPECT_EQ(readUi.selectedSongId, std::nullopt);
    EXPECT_EQ(readUi.selectedMidiId, ui.selectedMidiId);
    EXPECT_TRUE(store.Load<AppConfigProto>("V1_APP_CONFIG") == app);
    EXPECT_EQ(store.Load<VolumeRecord>("other").curve, (std::vector<float>{1, 2.25f}));
    // Keys stay in file order; new ones follow.
    store.SetText("new", "1");
    // Setting an existing key replaces its value in place: V1_UI_STATE stays first, while "new"
    // goes to the end.
    store.SetText("V1_UI_STATE", "{}");
    std::vector<std::string> keys;
    for (const auto& [key, value] : store.Entries()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"V1_UI_STATE", "V1_APP_CONFIG", "other", "new"}));
}

TEST(JsonStorage, OlderTextKeepsTheDefaultsOfNewMembersAndDropsGoneOnes) {
    TempFolder dir;
    PutFile(dir / "JsonStorage",
            R"({"V1_APP_CONFIG":"{\"displayLang\":\"de\",\"synthVolume\":-3,\"retiredSetting\":[1,{}]}"})");
    JsonStorage store(dir.path());
    store.Load();
    // Capturing starts after the file is loaded, so the check for an empty log covers the typed
    // load alone: an unknown member is passed over without a message.
    LogCapture log;
    AppConfigProto app = store.Load<AppConfigProto>("V1_APP_CONFIG");
    EXPECT_EQ(app.displayLang, "de");
    EXPECT_EQ(app.synthVolume, -3);
    EXPECT_EQ(app.synthMaxVoices, 128);  // not in the old text: its default
    EXPECT_TRUE(app.translateUserGeneratedContent);
    EXPECT_TRUE(log.entries().empty());
    // Storing the record writes its own members only. This is the step that drops retiredSetting
    // from the file; loading the record leaves the stored text alone.
    store.Set("V1_APP_CONFIG", app);
    store.Flush();
    EXPECT_EQ(GetFile(dir / "JsonStorage").find("retiredSetting"), std::string::npos);
}

TEST(JsonStorage, SetTakesTheStateOfThatMomentAndRemoveStoresNull) {
    TempFolder dir;
    JsonStorage store(dir.path());
    VolumeRecord record{1, {}};
    store.Set("v", record);
    // Set has already turned the record into text, so the file must still show level 1.
    record.level = 2;
    // The key was never set, yet removing it leaves an entry with the value null.
    store.Remove("gone");
    store.Flush();
    EXPECT_EQ(GetFile(dir / "JsonStorage"), R"({"v":"{\"level\":1,\"curve\":[]}","gone":null})");

    JsonStorage again(dir.path());
    again.Load();
    LogCapture log;
    // A null entry gives the record from CreateDefault, hence 7 and not the bare 0, and the error
    // names the key.
    EXPECT_EQ(again.Load<VolumeRecord>("gone").level, 7);
    EXPECT_NE(log.Text(LogLevel::Error).find("gone"), std::string::npos);
    EXPECT_TRUE(AsideCopies(dir.path()).empty());  // a removed entry is no damage
}

TEST(JsonStorage, DamagedFilesAreMovedAsideNeverOverwritten) {
    struct Case {
        const char* what;
        // The binary row passes its length of 4, because its first byte is NUL and a string built
        // from the pointer alone would be empty. The row of 100000 brackets expects the parser to
        // refuse deep nesting instead of exhausting the stack.
        std::string content;
    } cases[] = {
        {"not JSON", "settings=1"},
        {"empty", ""},
        {"a list", "[\"V1_APP_CONFIG\"]"},
        {"truncated", R"({"V1_APP_CONFIG":"{\"synthVolume\":)"},
        {"deeply nested", std::string(100000, '[')},
        {"binary", std::string("\x00\xff\xfe{", 4)},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        PutFile(dir / "JsonStorage", c.content);
        LogCapture log;
        JsonStorage store(dir.path());
        store.Load();
        EXPECT_NE(log.Text(LogLevel::Error).find((dir / "JsonStorage").string()), std::string::npos) << c.what;
        // The warning is due before anything is saved: the file is moved during Load, which leaves
        // its name free for the Flush below.
        EXPECT_NE(log.Text(LogLevel::Warning).find("Moved the settings file"), std::string::npos) << c.what;
        EXPECT_TRUE(store.Load<AppConfigProto>("V1_APP_CONFIG") == AppConfigProto::CreateDefault()) << c.what;
        store.Set("V1_APP_CONFIG", AppConfigProto::CreateDefault());
        store.Flush();
        auto aside = AsideCopies(dir.path());
        ASSERT_EQ(aside.size(), 1u) << c.what;
        // The copy must match byte for byte, and even the empty file is kept.
        EXPECT_EQ(GetFile(dir / aside[0]), c.content) << c.what;
        EXPECT_NE(GetFile(dir / "JsonStorage").find("V1_APP_CONFIG"), std::string::npos);
    }
}

TEST(JsonStorage, ADamagedEntryKeepsTheOthersAndACopyOfTheFile) {
    TempFolder dir;
    // Damage shows at two stages. V1_UI_STATE is a number where a string belongs, so Load drops
    // it. V1_APP_CONFIG is a proper string whose inner text has a word where a number belongs,
    // which shows only when the record is read.
    std::string content =
        R"({"V1_UI_STATE":5,"V1_APP_CONFIG":"{\"synthVolume\":-2,\"synthMaxVoices\":\"many\"}","ok":"{\"level\":9}"})";
    PutFile(dir / "JsonStorage", content);
    LogCapture log;
    JsonStorage store(dir.path());
    store.Load();
    EXPECT_FALSE(store.Contains("V1_UI_STATE"));
    EXPECT_EQ(store.Load<VolumeRecord>("ok").level, 9);
    // The record starts from its defaults and is filled in text order, so the failure at
    // synthMaxVoices comes after synthVolume has been taken over.
    AppConfigProto app = store.Load<AppConfigProto>("V1_APP_CONFIG");
    EXPECT_EQ(app.synthVolume, -2);      // filled before the failure
    EXPECT_EQ(app.synthMaxVoices, 128);  // the default stays
    std::string errors = log.Text(LogLevel::Error);
    EXPECT_NE(errors.find("V1_UI_STATE"), std::string::npos) << errors;
    EXPECT_NE(errors.find("synthMaxVoices"), std::string::npos) << errors;
    EXPECT_NE(errors.find((dir / "JsonStorage").string()), std::string::npos) << errors;
    store.Flush();
    auto aside = AsideCopies(dir.path());
    ASSERT_EQ(aside.size(), 1u);  // one copy however many entries are damaged
    EXPECT_EQ(GetFile(dir / aside[0]), content);
}

TEST(JsonStorage, FlushFailuresReachTheCallerAndKeepTheOldFile) {
    TempFolder dir;
    // Neither the constructor nor SetText complains about the missing folder; the error comes with
    // the write.
    JsonStorage missing(dir / "no-such-folder");
    missing.SetText("k", "1");
    EXPECT_THROW(missing.Flush(), std::runtime_error);

    // Something that cannot be replaced stands where the file goes.
    JsonStorage store(dir.path());
    store.SetText("k", "2");
    // PutFile creates the parent folders, so JsonStorage becomes a folder with a file in it, and a
    // file cannot be renamed over that.
    PutFile(dir / "JsonStorage" / "inside", "x");
    try {
        store.Flush();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((dir / "JsonStorage").string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(GetFile(dir / "JsonStorage" / "inside"), "x");
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"JsonStorage"});  // no temporary left
}

TEST(JsonStorage, LeftoverTemporariesAreRemovedOnLoad) {
    TempFolder dir;
    PutFile(dir / "JsonStorage", R"({"k":"1"})");
    // Cut-off text, as an interrupted save would leave it. The complete file beside it must win
    // and the remnant must go.
    PutFile(dir / ".JsonStorage.tmp-abc", R"({"k":)");
    JsonStorage store(dir.path());
    store.Load();
    EXPECT_EQ(store.GetText("k"), "1");
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"JsonStorage"});
}

TEST(JsonStorage, ValuesThatAreNoRecordsAndTrees) {
    TempFolder dir;
    JsonStorage store(dir.path());
    store.Set("list", std::vector<int>{1, 2});
    // b stands before a, so the comparison at the end also shows that a tree keeps its key order
    // and is not sorted.
    store.Set("tree", store.json.Parse(R"({"b":1,"a":[true]})"));
    EXPECT_EQ(store.Get("list", std::vector<int>{9}), (std::vector<int>{1, 2}));
    // Get returns the caller's fallback for an absent key, so a type without CreateDefault can be
    // used too.
    EXPECT_EQ(store.Get("missing", std::vector<int>{9}), std::vector<int>{9});
    Jsonf::Value tree = store.Load<Jsonf::Value>("tree");
    EXPECT_EQ(store.json.Stringify(tree), R"({"b":1,"a":[true]})");
}

TEST(JsonStorage, AFileThatCannotBeReadIsReportedAndNeverMovedOrSavedOver) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& file);
        const char* reason;
    };
    const Case cases[] = {
        {"a named pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
         "it is a named pipe, not a regular file"},
        {"a link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         "it is a device, not a regular file"},
        {"a file beyond 64 MiB",
         [](const fs::path& f) {
             PutFile(f, "{}");
             // 64 << 20 is 67108864, so the extra byte gives the smallest size above the limit and
             // the 67108865 in the expected message.
             fs::resize_file(f, (std::uintmax_t{64} << 20) + 1);  // sparse: no disk is used
         },
         "it holds 67108865 bytes, more than the 64 MiB"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const fs::path file = dir / "JsonStorage";
        c.make(file);
        // symlink_status looks at the link itself. With status, the /dev/zero row would describe
        // the device and miss a link that had been replaced.
        const fs::file_status before = fs::symlink_status(file);
        LogCapture log;
        JsonStorage store(dir.path());
        ASSERT_TRUE(LoadsWithoutWaiting(store)) << c.what;
        const std::string errors = log.Text(LogLevel::Error);
        EXPECT_NE(errors.find("Cannot read " + file.string() + ": " + c.reason), std::string::npos) << errors;
        EXPECT_EQ(log.Text(LogLevel::Warning).find("Moved"), std::string::npos) << c.what;
        EXPECT_TRUE(store.Load<AppConfigProto>("V1_APP_CONFIG") == AppConfigProto::CreateDefault()) << c.what;

        store.Set("V1_APP_CONFIG", AppConfigProto::CreateDefault());
        // The old content was never seen, so saving would destroy settings nobody could read. The
        // store refuses even though it holds a valid entry to write.
        EXPECT_THROW(store.Flush(), std::runtime_error) << c.what;
        EXPECT_EQ(fs::symlink_status(file).type(), before.type()) << c.what;
        EXPECT_TRUE(AsideCopies(dir.path()).empty()) << c.what;
    }
}

TEST(JsonStorage, AFileUnreadableByPermissionIsNoDamage) {
    TempFolder dir;
    const fs::path file = dir / "JsonStorage";
    const std::string content = R"({"V1_APP_CONFIG":"{\"synthVolume\":-3}"})";
    PutFile(file, content);
    fs::permissions(file, fs::perms::none);
    LogCapture log;
    JsonStorage store(dir.path());
    // Permissions do not stop the superuser: the load then runs as nobody.
    const bool root = ::geteuid() == 0;
    // Only the effective user changes; the real one stays root, which is what allows the switch
    // back.
    if (root) ASSERT_EQ(::seteuid(65534), 0);
    store.Load();
    // The switch back comes before the permissions are restored, since an ordinary user may not
    // change the mode of root's file.
    if (root) ASSERT_EQ(::seteuid(0), 0);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_NE(log.Text(LogLevel::Error).find("Cannot read " + file.string()), std::string::npos);
    EXPECT_EQ(log.Text(LogLevel::Warning).find("Moved"), std::string::npos);
    // The file is readable again by now, but the store remembers that its load failed and still
    // refuses. It takes a new store and a new Load to get past this.
    EXPECT_THROW(store.Flush(), std::runtime_error);
    EXPECT_EQ(GetFile(file), content);
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"JsonStorage"});

    // Once readable again, it loads as it always did.
    JsonStorage again(dir.path());
    again.Load();
    EXPECT_EQ(again.Load<AppConfigProto>("V1_APP_CONFIG").synthVolume, -3);
}

TEST(JsonStorage, ASettingsFileThatIsALinkStaysOne) {
    TempFolder dir;
    fs::create_directory(dir / "synced");
    PutFile(dir / "synced" / "settings", R"({"k":"1"})");
    // The target is relative and is resolved from the folder that holds the link.
    fs::create_symlink("synced/settings", dir / "JsonStorage");
    JsonStorage store(dir.path());
    store.Load();
    EXPECT_EQ(store.GetText("k"), "1");
    store.SetText("k", "2");
    // The save has to replace the file the link points to. Renaming a new file over the link's own
    // path would turn it into a regular file and leave synced/settings at 1.
    store.Flush();
    EXPECT_TRUE(fs::is_symlink(dir / "JsonStorage"));
    EXPECT_EQ(GetFile(dir / "synced" / "settings"), R"({"k":"2"})");
    EXPECT_EQ(ListNames(dir / "synced"), std::vector<std::string>{"settings"});
}
