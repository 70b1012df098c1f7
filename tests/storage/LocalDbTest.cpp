/*
 * Drives a LocalDb on a temporary folder and checks both what its calls return and which files
 * they leave under Db. The fixture runs Init before each test body, so the four collections exist
 * by then. Documents go in through WriteDoc, or through PutFile where a test needs content written
 * past the store, such as torn text. The tests then cover round trips, awkward ids, documents that
 * cannot be read and entries that are no regular files.
 */
#include "storage/LocalDb.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "StorageTestSupport.h"

using namespace Lumavell::Storage;
using namespace Lumavell::Storage::Testing;
using Systemf::LogLevel;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view SONGS = LocalDb::COLLECTION_SONGS;

struct LocalDbTest : ::testing::Test {
    LocalDbTest() { db.Init(dir.path()); }
    // Declared before db, so it is destroyed after it and the folder outlives the store that uses
    // it.
    TempFolder dir;
    LocalDb db;
};

}  // namespace

TEST_F(LocalDbTest, InitMakesFourEmptyCollections) {
    for (auto collection : {"midis", "songs", "albums", "persons"}) {
        EXPECT_TRUE(fs::is_directory(dir / "Db" / collection)) << collection;
        EXPECT_TRUE(db.ReadAllDocIds(collection).empty());
        EXPECT_TRUE(db.ReadAllDocs<SongDoc>(collection).empty());
    }
    db.Init(dir.path());  // again on an existing store
    EXPECT_EQ(db.RootPath(), dir / "Db");
}

TEST_F(LocalDbTest, RecordsTreesAndTextsRoundTrip) {
    db.WriteDoc(SONGS, "s1", SongDoc{"s1", "Étude \"1\"", 3});
    std::string file = GetFile(dir / "Db/songs/s1");
    // The file opens with the UTF-8 byte order mark; quotes are escaped, while É stays as its
    // UTF-8 bytes.
    EXPECT_EQ(file, "\xEF\xBB\xBF{\"_id\":\"s1\",\"name\":\"Étude \\\"1\\\"\",\"track\":3}");
    SongDoc song = db.ReadDoc<SongDoc>(SONGS, "s1");
    EXPECT_EQ(song.name, "Étude \"1\"");
    EXPECT_EQ(song.track, 3);
    EXPECT_TRUE(db.CheckDocExists(SONGS, "s1"));
    EXPECT_FALSE(db.CheckDocExists(SONGS, "s2"));

    // A service answer kept as it came, unknown members and order included.
    Jsonf::Value answer = db.json.Parse(R"({"zeta":1,"_id":"m","name":"x"})");
    db.WriteDoc(LocalDb::COLLECTION_MIDIS, "m", answer);
    std::optional<Jsonf::Object> tree = db.ReadDoc(LocalDb::COLLECTION_MIDIS, "m");
    ASSERT_TRUE(tree);
    // Still first, so the tree was neither sorted nor rearranged to put _id in front.
    EXPECT_EQ(tree->At(0).first, "zeta");

    // A string_view is stored as finished JSON text, not quoted as a JSON string.
    db.WriteDoc(SONGS, "s1", std::string_view(R"({"_id":"s1","track":9})"));
    EXPECT_EQ(db.ReadDoc<SongDoc>(SONGS, "s1").track, 9);  // only the second content
    // The new text has no name, so the member reads as empty; a merge with the old file would have
    // kept the Étude.
    EXPECT_EQ(db.ReadDoc<SongDoc>(SONGS, "s1").name, "");

    PutFile(dir / "Db/songs/plain", R"({"name":"no mark"})");  // unpacked from the bundle
    EXPECT_EQ(db.ReadDoc<SongDoc>(SONGS, "plain").name, "no mark");
    PutFile(dir / "Db/songs/null", "null");
    // A stored null reads as nullopt, whereas a list at the root throws.
    EXPECT_EQ(db.ReadDoc(SONGS, "null"), std::nullopt);
    PutFile(dir / "Db/songs/list", "[1]");
    EXPECT_THROW(db.ReadDoc(SONGS, "list"), std::runtime_error);
    EXPECT_THROW(db.ReadDoc<SongDoc>(SONGS, "missing"), std::runtime_error);
}

TEST_F(LocalDbTest, AnyIdStaysInsideItsCollection) {
    // These ids would go wrong as plain file names: some climb or split the path, one holds a zero
    // byte, and the last resembles the name given to a document set aside as corrupt.
    std::vector<std::string> ids = {"../../escape",         "a/b", "..",   ".",       "C:\\x",
                                    std::string("n\0l", 3), "CON", "100%", ".hidden", "\xe6\x9b\xb2",
                                    "x.corrupt-1"};
    for (const auto& id : ids) db.WriteDoc(SONGS, id, SongDoc{id, "n", 1});
    // Both sides are sorted because only the set of ids matters here, not the order of the
    // listing.
    auto sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    auto listed = db.ReadAllDocIds(SONGS);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, sorted);
    for (const auto& doc : db.ReadAllDocs<SongDoc>(SONGS)) {
        EXPECT_EQ(db.ReadDoc<SongDoc>(SONGS, doc._id)._id, doc._id);
    }
    // Taken literally, ../../escape would climb from Db/songs to this folder and show up beside
    // Db.
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"Db"});
    EXPECT_EQ(ListNames(dir / "Db"), (std::vector<std::string>{"albums", "midis", "persons", "songs"}));
    // A slash in an id must not create a subfolder either.
    for (const auto& entry : fs::directory_iterator(dir / "Db/songs")) EXPECT_TRUE(entry.is_regular_file());

    EXPECT_THROW(db.WriteDoc(SONGS, "", SongDoc{}), std::invalid_argument);
    // Unlike ids, collection names are not adapted to the file system: a bad one is refused.
    for (auto collection : {"../songs", "", "a/b", ".."}) {
        EXPECT_THROW(db.GetDocFilePath(collection, "x"), std::invalid_argument) << collection;
    }
}

TEST_F(LocalDbTest, UnreadableDocumentsAreSkippedAndKept) {
    db.WriteDoc(SONGS, "a", SongDoc{"a", "first", 1});
    db.WriteDoc(SONGS, "c", SongDoc{"c", "third", 3});
    PutFile(dir / "Db/songs/b", "\xEF\xBB\xBF{\"_id\":\"b\",\"na");  // torn by an old crash
    PutFile(dir / "Db/songs/d", R"({"_id":"d","track":"three"})");   // JSON, but no SongDoc
    PutFile(dir / "Db/songs/.s.tmp-0123", "{");                      // a write cut short
    PutFile(dir / "Db/songs/%zz", "{}");                             // no id's file name

    // Must exist before the read below, whose messages it collects.
    LogCapture log;
    auto docs = db.ReadAllDocs<SongDoc>(SONGS);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].name, "first");
    EXPECT_EQ(docs[1].name, "third");
    std::string errors = log.Text(LogLevel::Error);
    EXPECT_NE(errors.find((dir / "Db/songs/b").string()), std::string::npos) << errors;
    EXPECT_NE(errors.find((dir / "Db/songs/d").string()), std::string::npos) << errors;
    // The message for d names the member that did not fit, not just the file.
    EXPECT_NE(errors.find("track"), std::string::npos) << errors;
    EXPECT_NE(log.Text(LogLevel::Warning).find("%zz"), std::string::npos);

    // The torn one is moved aside (hidden) so a new write cannot destroy it; the other stays.
    EXPECT_FALSE(fs::exists(dir / "Db/songs/b"));
    // Its text is whole JSON that merely fails to fit SongDoc, so it keeps its name.
    EXPECT_TRUE(fs::exists(dir / "Db/songs/d"));
    bool kept = false;
    for (const auto& name : ListNames(dir / "Db/songs")) {
        // The rest of the name is not fixed, so the file is found by its prefix; its last bytes
        // show that the torn text was kept.
        if (name.starts_with(".b.corrupt-")) kept = GetFile(dir / "Db/songs" / name).ends_with("\"na");
    }
    EXPECT_TRUE(kept);
    // d is still listed although it cannot be read as a SongDoc; b went with its rename, and the
    // temporary file and %zz do not count as ids.
    EXPECT_EQ(db.ReadAllDocIds(SONGS), (std::vector<std::string>{"a", "c", "d"}));

    db.Init(dir.path());
    EXPECT_FALSE(fs::exists(dir / "Db/songs/.s.tmp-0123"));
}

TEST_F(LocalDbTest, ADocumentThatIsNoRegularFileFailsAtOnceAndStays) {
    ASSERT_EQ(::mkfifo((dir / "Db/songs/pipe").c_str(), 0600), 0);  // an open that blocked would hang here
    // Reading /dev/zero never reaches an end, so a reader that followed the link and waited for
    // one would not return.
    fs::create_symlink("/dev/zero", dir / "Db/songs/zeros");
    for (const char* id : {"pipe", "zeros"}) {
        try {
            db.ReadDoc(SONGS, id);
            // Does not end the test, so the second id is still tried.
            ADD_FAILURE() << id << ": read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
        }
    }
    // symlink_status looks at the entry itself without following links. Neither entry may be moved
    // aside as the torn document was.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "Db/songs/pipe")));
    EXPECT_TRUE(fs::is_symlink(dir / "Db/songs/zeros"));
}
