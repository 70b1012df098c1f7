// Kills a process in the middle of saving, over and over, and checks that
// every file it was saving holds one complete version: never a torn,
// empty or missing file, and never an older version than seen before.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>

#include "StorageTestSupport.h"
#include "storage/AppConfigProto.h"
#include "storage/JsonStorage.h"
#include "storage/LocalDb.h"
#include "storage/UiStateProto.h"
#include "toolkit/AtomicFile.h"

using namespace Lumavell::Storage;
using namespace Lumavell::Storage::Protos::Json::V1;
using namespace Lumavell::Storage::Testing;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view SONGS = LocalDb::COLLECTION_SONGS;
const char* const DOC_IDS[] = {"a", "b/../c"};

// Large enough that a write takes many steps; fully determined by the version.
std::string Filler(int version, std::size_t size) {
    std::string text(size, static_cast<char>('a' + version % 26));
    std::string mark = "v" + std::to_string(version) + ":";
    text.replace(0, mark.size(), mark);
    return text;
}

void PutSettings(JsonStorage& store, int version) {
    AppConfigProto app = AppConfigProto::CreateDefault();
    app.synthMaxVoices = version;
    app.displayLang = Filler(version, 16000);
    store.Set("V1_APP_CONFIG", app);
    UiStateProto ui;
    ui.selectedMidiId = Filler(version, 8000);
    store.Set("V1_UI_STATE", ui);
}

SongDoc DocFor(const std::string& id, int version) { return {id, Filler(version, 16000), version}; }

void SaveAll(JsonStorage& store, LocalDb& db, int version) {
    PutSettings(store, version);
    store.Flush();
    for (const char* id : DOC_IDS) db.WriteDoc(SONGS, id, DocFor(id, version));
}

std::string ExpectedSettings(const fs::path& dataDirectory, int version) {
    JsonStorage fresh(dataDirectory);
    PutSettings(fresh, version);
    return fresh.json.Stringify(fresh.Entries());
}

}  // namespace

TEST(CrashSafety, KilledSavesLeaveCompleteOldOrNewFiles) {
    TempFolder dir;
    LogCapture log;
    JsonStorage store(dir.path());
    LocalDb db;
    db.Init(dir.path());
    SaveAll(store, db, 0);
    // Kill anywhere within about two saves, however fast this machine saves.
    auto started = std::chrono::steady_clock::now();
    SaveAll(store, db, 0);
    auto saveMicros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const auto window = static_cast<unsigned>(std::max<long>(200, 2 * saveMicros.count()));

    std::mt19937 random(2024);
    int settingsVersion = 0;
    std::map<std::string, int> docVersions;
    int interrupted = 0, changed = 0;
    constexpr int KILLS = 200;
    for (int kill = 1; kill <= KILLS; ++kill) {
        int first = kill * 1000;
        // The kill's moment counts from when the child runs: on a loaded
        // machine it may wait long after the fork to be scheduled.
        int running[2];
        ASSERT_EQ(::pipe(running), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Never back into the test runner: a save that throws (a full
            // disk) ends the child, and the parent sees an exit, not a kill.
            try {
                ::close(running[0]);
                char byte = 1;
                if (::write(running[1], &byte, 1) != 1) ::_exit(2);
                for (int version = first;; ++version) SaveAll(store, db, version);
            } catch (...) {
            }
            ::_exit(1);
        }
        ::close(running[1]);
        char byte = 0;
        ASSERT_EQ(::read(running[0], &byte, 1), 1);
        ::close(running[0]);
        ::usleep(random() % window);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child exited with " << WEXITSTATUS(status);

        for (const auto& name : ListNames(dir.path())) interrupted += Systemf::IsTemporaryFileName(name);
        for (const auto& name : ListNames(dir / "Db/songs")) interrupted += Systemf::IsTemporaryFileName(name);

        // The settings: one complete version, the same or newer than before.
        std::string settings = GetFile(dir / "JsonStorage");
        JsonStorage reader(dir.path());
        reader.Load();
        int version = reader.Load<AppConfigProto>("V1_APP_CONFIG").synthMaxVoices;
        ASSERT_EQ(settings, ExpectedSettings(dir.path(), version)) << "after kill " << kill;
        ASSERT_GE(version, settingsVersion) << "after kill " << kill;
        changed += version != settingsVersion;
        settingsVersion = version;

        // The documents likewise, and nothing else listed as one.
        ASSERT_EQ(db.ReadAllDocIds(SONGS), (std::vector<std::string>{"a", "b/../c"}));
        for (const char* id : DOC_IDS) {
            std::string text = GetFile(db.GetDocFilePath(SONGS, id));
            int docVersion = db.ReadDoc<SongDoc>(SONGS, id).track;
            ASSERT_EQ(text, "\xEF\xBB\xBF" + db.json.Stringify(DocFor(id, docVersion))) << id << " after kill " << kill;
            ASSERT_GE(docVersion, docVersions[id]);
            docVersions[id] = docVersion;
        }
        db.Init(dir.path());  // clears what the killed writer left
    }
    EXPECT_TRUE(log.entries().empty()) << log.entries().front().text;
    // The kills really landed inside saves, and saves really happened between them.
    EXPECT_GT(interrupted, 0);
    EXPECT_GT(changed, 0);
    RecordProperty("kills_during_a_write", interrupted);
    RecordProperty("settings_versions_seen", changed);
}
