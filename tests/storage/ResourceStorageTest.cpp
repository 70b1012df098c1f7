/*
 * Runs the catalogue against real files: documents under Db, cached MIDI bytes under WebCache and
 * the player's own files at the top of the data folder. The fixture supplies the environment, with
 * preferences in a map and a bundle zipped in memory, so a second ResourceStorage on the same
 * environment stands for the next start of the program. Tests usually write documents first, then
 * load, then query, because queries answer from what the last load read. The closing tests cover
 * the language list and the date parser that album order depends on.
 */
#include "storage/ResourceStorage.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <set>

#include "StorageTestSupport.h"
#include "storage/CatalogueDate.h"

using namespace Lumavell::Storage;
using namespace Lumavell::Storage::Testing;
using Lumavell::Storage::Protos::Api::AlbumProto;
using Lumavell::Storage::Protos::Api::MidiProto;
using Lumavell::Storage::Protos::Api::SongProto;
using Systemf::LogLevel;
namespace fs = std::filesystem;

namespace {

// 32 lower-case hex digits, the form a hash needs to name a file in the cache.
constexpr std::string_view HASH_A = "0123456789abcdef0123456789abcdef";

// A real archive, built with libzip in memory.
std::vector<std::uint8_t> MakeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Closing the archive gives up its hold on the source. This extra reference keeps the buffer
    // alive so that the finished bytes can be read.
    zip_source_keep(out);
    // The buffer starts out empty, which is no archive yet; ZIP_TRUNCATE makes libzip begin a new
    // one.
    zip_t* zip = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : entries) {
        // libzip neither copies nor frees this content, so the entries have to stay alive until
        // zip_close, where the data is really read and written.
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    zip_close(zip);
    zip_source_open(out);
    // Seeking to the end and asking for the position gives the archive's size; the second seek
    // goes back for the read.
    zip_source_seek(out, 0, SEEK_END);
    auto size = static_cast<std::size_t>(zip_source_tell(out));
    zip_source_seek(out, 0, SEEK_SET);
    std::vector<std::uint8_t> bytes(size);
    zip_source_read(out, bytes.data(), size);
    zip_source_close(out);
    // Releases the reference kept above.
    zip_source_free(out);
    return bytes;
}

// Puts a UTF-8 byte order mark in front, so the bundled documents also show that the loader copes
// with one. PutDoc writes without it.
std::string Doc(std::string_view json) { return "\xEF\xBB\xBF" + std::string(json); }

// Preferences, the bundle and the read counter belong to the fixture and not to a catalogue, so
// they outlast a catalogue within one test. A test may change the environment between two
// catalogues to act out a new build.
struct CatalogueTest : ::testing::Test {
    CatalogueTest() {
        env.dataDirectory = dir.path();
        env.bundleId = "bundle-1";
        // A key that was never set gives nullopt, which differs from a key set to an empty text.
        env.getPreference = [this](const std::string& key) -> std::optional<std::string> {
            auto it = preferences.find(key);
            if (it == preferences.end()) return std::nullopt;
            return it->second;
        };
        env.setPreference = [this](const std::string& key, const std::string& value) { preferences[key] = value; };
        env.deletePreference = [this](const std::string& key) { preferences.erase(key); };
        // The namespace is put in front of the text, so a result such as "[ui.app]Unknown" proves
        // that it went through translation.
        env.translate = [](const std::string& text, const std::string& ns) { return "[" + ns + "]" + text; };
        // The bundle is looked up at the time of the call, so a test can replace it after the
        // environment is set up. The counter shows whether a read took place.
        env.readBundle = [this] {
            ++bundleReads;
            return bundle;
        };
    }

    // The id becomes the file name and the text is written as given, which lets tests store
    // documents that are not valid JSON.
    void PutDoc(std::string_view collection, std::string_view id, std::string_view json) {
        fs::create_directories(dir / "Db" / collection);
        PutFile(dir / "Db" / collection / id, json);
    }
    // The values are pasted into the JSON without escaping, so they must hold no quotes or
    // backslashes.
    void PutAlbum(std::string_view id, std::string_view date) {
        PutDoc("albums", id,
               R"({"_id":")" + std::string(id) + R"(","name":"Album )" + std::string(id) + R"(","date":")" +
                   std::string(date) + R"("})");
    }
    void PutSong(std::string_view id, std::string_view albumId, int track) {
        PutDoc("songs", id,
               R"({"_id":")" + std::string(id) + R"(","albumId":")" + std::string(albumId) + R"(","name":"Song )" +
                   std::string(id) + R"(","track":)" + std::to_string(track) + "}");
    }
    // Pieces written here share one hash; they differ by id, song and name, which is what the
    // ordering tests need.
    void PutMidi(std::string_view id, std::string_view songId, std::string_view name) {
        PutDoc("midis", id,
               R"({"_id":")" + std::string(id) + R"(","songId":")" + std::string(songId) + R"(","name":")" +
                   std::string(name) + R"(","hash":")" + std::string(HASH_A) + R"("})");
    }

    // A record without an id appears as "<null>" in the comparison instead of being dereferenced.
    static std::vector<std::string> Ids(const auto& records) {
        std::vector<std::string> ids;
        for (const auto& r : records) ids.push_back(r->_id.value_or("<null>"));
        return ids;
    }

    TempFolder dir;
    CatalogueEnvironment env;
    std::map<std::string, std::string> preferences;
    // The records link up by id: m1 belongs to s1, s1 to a1. The hash of m1 is also the name of
    // the WebCache entry, so its bytes can be read after unpacking.
    std::vector<std::uint8_t> bundle = MakeZip({
        {"Db/albums/a1", Doc(R"({"_id":"a1","name":"First","date":"2020-01-01T00:00:00Z"})")},
        {"Db/songs/s1", Doc(R"({"_id":"s1","albumId":"a1","name":"Tune","track":1})")},
        {"Db/midis/m1", Doc(R"({"_id":"m1","songId":"s1","name":"Tune","hash":"0123456789abcdef0123456789abcdef"})")},
        {"Db/persons/p1", Doc(R"({"_id":"p1","name":"Somebody"})")},
        {"WebCache/0123456789abcdef0123456789abcdef", "MThd-bundled"},
    });
    int bundleReads = 0;
};

}  // namespace

TEST_F(CatalogueTest, BundleUnpacksOncePerIdAndResetKeepsDownloads) {
    {
        // The inner scope destroys the first catalogue before the second is made, as when the
        // program ends.
        ResourceStorage catalogue(env);
        EXPECT_TRUE(catalogue.DecompressMidiBundle());
        catalogue.Init();
        EXPECT_EQ(preferences.at("installedMidiBundleId"), "bundle-1");
        ASSERT_NE(catalogue.QueryMidiById("m1"), nullptr);
        EXPECT_EQ(catalogue.QueryPersonById("p1")->name, "Somebody");
        auto bytes = catalogue.ReadMidiBytes(*catalogue.QueryMidiById("m1"));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "MThd-bundled");
    }
    // A second start with the same build leaves the data alone.
    fs::remove(dir / "Db/songs/s1");
    PutMidi("downloaded", "s1", "Download");
    ResourceStorage second(env);
    // True here means the bundle is installed, even though nothing was unpacked this time.
    EXPECT_TRUE(second.DecompressMidiBundle());
    // Still the single read from the first catalogue: the id recorded in the preferences matches.
    EXPECT_EQ(bundleReads, 1);
    second.LoadMidis();
    // The song deleted by hand stays missing, which shows that no file was written again.
    EXPECT_EQ(second.QuerySongById("s1"), nullptr);

    // Reset reads the bundle although its id is already recorded, and loads again by itself. The
    // deleted song returns, while the document that isn't in the bundle survives.
    second.Reset();
    EXPECT_EQ(bundleReads, 2);
    EXPECT_NE(second.QuerySongById("s1"), nullptr);
    EXPECT_NE(second.QueryMidiById("downloaded"), nullptr);

    // A new build's bundle id unpacks again.
    env.bundleId = "bundle-2";
    ResourceStorage third(env);
    third.DecompressMidiBundle();
    EXPECT_EQ(bundleReads, 3);
    EXPECT_EQ(preferences.at("installedMidiBundleId"), "bundle-2");
}

TEST_F(CatalogueTest, FailedExtractionIsLoggedNotRecordedAndStartUpGoesOn) {
    PutAlbum("kept", "2019-05-01");
    // The first bundle begins like a zip but breaks off, the second has no bytes at all.
    for (auto broken : {std::vector<std::uint8_t>{'P', 'K', 3, 4, 0, 0}, std::vector<std::uint8_t>{}}) {
        bundle = broken;
        // Made anew in each round, so the count of errors starts from zero.
        LogCapture log;
        ResourceStorage catalogue(env);
        EXPECT_FALSE(catalogue.DecompressMidiBundle());
        catalogue.Init();
        // Leaving the id unrecorded is what makes the next start try again.
        EXPECT_FALSE(preferences.contains("installedMidiBundleId"));
        // One failure gives one error line; Init afterwards must not add another.
        ASSERT_EQ(log.Lines(LogLevel::Error).size(), 1u);
        EXPECT_NE(log.Lines(LogLevel::Error)[0].find("the next start tries again"), std::string::npos);
        // The documents already on disk are still loaded after the failure.
        EXPECT_EQ(Ids(catalogue.QueryAllAlbums()), std::vector<std::string>{"kept"});
    }
    env.readBundle = nullptr;  // a build without a bundle
    LogCapture log;
    EXPECT_FALSE(ResourceStorage(env).DecompressMidiBundle());
    EXPECT_EQ(log.Lines(LogLevel::Error).size(), 1u);
}

TEST_F(CatalogueTest, OwnFilesAreListedUnderTranslatedLocalMidis) {
    PutFile(dir / "a.mid", "MThd-own");
    // This and the next two entries are decoys: a wrong extension, an upper-case extension and a
    // folder with a matching name.
    PutFile(dir / "notes.txt", "not listed");
    PutFile(dir / "b.MID", "other case, not listed");
    fs::create_directories(dir / "folder.mid");
    ResourceStorage catalogue(env);
    catalogue.LoadMidis();

    ASSERT_EQ(catalogue.MidiProtoList().size(), 1u);
    const MidiPtr& midi = catalogue.MidiProtoList()[0];
    EXPECT_EQ(midi->name, "a.mid");
    // An own file has its full path as its id, which is also how the import test finds its piece.
    EXPECT_EQ(midi->_id, (dir / "a.mid").string());
    EXPECT_TRUE(midi->localFile);
    EXPECT_EQ(catalogue.LocalMidiSourceAlbumName(), "[ui.app]Local Midis");
    // The song id is the album name and the song name joined by "/", both already translated.
    EXPECT_EQ(catalogue.LocalMidiSourceSongId(), "[ui.app]Local Midis/[ui.app]Unknown");
    EXPECT_EQ(midi->songId, catalogue.LocalMidiSourceSongId());
    ASSERT_NE(catalogue.QueryAlbumById("[ui.app]Local Midis"), nullptr);
    EXPECT_EQ(Ids(catalogue.QueryMidisBySongId(catalogue.LocalMidiSourceSongId())),
              std::vector<std::string>{(dir / "a.mid").string()});
    auto bytes = catalogue.ReadMidiBytes(*midi);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "MThd-own");

    // The same folder spelled with a trailing slash, or relative to the current one.
    const fs::path cwd = fs::current_path();
    // The bare folder name used below resolves only from the parent directory.
    fs::current_path(dir.path().parent_path());
    for (fs::path spelling : {fs::path(dir.path().string() + "/"), dir.path().filename()}) {
        env.dataDirectory = spelling;
        ResourceStorage other(env);
        other.LoadMidis();
        ASSERT_EQ(other.MidiProtoList().size(), 1u) << spelling;
        // However the folder is spelled, the id must come out as the same absolute path; otherwise
        // one file would have several ids.
        EXPECT_EQ(other.MidiProtoList()[0]->_id, (dir / "a.mid").string());
        EXPECT_EQ(other.ReadMidiBytes(*other.MidiProtoList()[0]).size(), 8u);
    }
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(cwd);
}

TEST_F(CatalogueTest, ReadMidiBytesOpensOnlyWhatTheDataEarned) {
    // A file in the data folder that is no MIDI; the refused cases below try to reach it by hash
    // and by path.
    PutFile(dir / "JsonStorage", "{\"secret\":1}");
    PutFile(dir / "own.mid", "MThd-own");
    fs::create_directories(dir / "WebCache");
    PutFile(dir / "WebCache" / HASH_A, "MThd-cached");
    ResourceStorage catalogue(env);

    // A null expectation means that the read must throw.
    struct Case {
        const char* what;
        MidiProto midi;
        const char* expected;  // nullptr: refused
    };
    // The local mark is off unless asked for, so most cases behave like a record read from a
    // document.
    auto make = [](std::optional<std::string> id, std::optional<std::string> hash, bool local = false) {
        MidiProto midi;
        midi._id = std::move(id);
        midi.hash = std::move(hash);
        midi.localFile = local;
        return midi;
    };
    const std::string own = (dir / "own.mid").string();
    // An unmarked record is read by its hash alone: given both the path of own.mid and a good
    // hash, it returns the cached bytes. A marked record is read by its path, which must be
    // absolute and, once ".." is resolved, name a .mid file directly in the data folder. So
    // WebCache/../own.mid is accepted.
    const Case cases[] = {
        {"cache hash", make("m", std::string(HASH_A)), "MThd-cached"},
        {"hash leaving the cache", make("m", "../JsonStorage"), nullptr},
        {"upper-case hash", make("m", "0123456789ABCDEF0123456789ABCDEF"), nullptr},
        {"short hash", make("m", "0123"), nullptr},
        {"no hash", make("m", std::nullopt), nullptr},
        {"unmarked path to an own file", make(own, std::string(HASH_A)), "MThd-cached"},
        {"unmarked path, no hash", make(own, std::nullopt), nullptr},
        {"marked own file", make(own, std::nullopt, true), "MThd-own"},
        {"marked, not a .mid", make((dir / "JsonStorage").string(), std::nullopt, true), nullptr},
        {"marked, below a folder", make((dir / "WebCache" / HASH_A).string(), std::nullopt, true), nullptr},
        {"marked, outside", make("/etc/passwd.mid", std::nullopt, true), nullptr},
        {"marked, relative", make("own.mid", std::nullopt, true), nullptr},
        {"marked, climbing back", make((dir / "WebCache/../own.mid").string(), std::nullopt, true), "MThd-own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.expected == nullptr) {
            EXPECT_THROW(catalogue.ReadMidiBytes(c.midi), std::runtime_error);
        } else {
            auto bytes = catalogue.ReadMidiBytes(c.midi);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
        }
    }

    // A document cannot mark itself as an own file.
    PutDoc("midis", "forged", R"({"_id":")" + own + R"(","localFile":true,"name":"forged","songId":"s"})");
    catalogue.LoadMidis();
    // The document uses the path of the existing own.mid as its id. The lookup returns the
    // document, as its name shows.
    MidiPtr forged = catalogue.QueryMidiById(own);
    ASSERT_NE(forged, nullptr);
    EXPECT_EQ(forged->name, "forged");
    EXPECT_FALSE(forged->localFile);
    // With the mark dropped only the hash could count, and this document has none.
    EXPECT_THROW(catalogue.ReadMidiBytes(*forged), std::runtime_error);
}

TEST_F(CatalogueTest, DamagedDocumentsAndDatesAreSkipped) {
    PutAlbum("good", "2020-02-02");
    PutAlbum("bad-date", "next tuesday");
    PutDoc("albums", "no-date", R"({"_id":"no-date","name":"x"})");
    PutDoc("albums", "not-json", "{\"_id\":");
    PutDoc("songs", "wrong-type", R"({"_id":"wrong-type","track":"three"})");
    PutSong("s", "good", 1);
    PutMidi("m", "s", "fine");
    PutDoc("midis", "list", "[1,2]");
    // Without an id of its own a document takes its file name, so this one is found as "no-id".
    PutDoc("midis", "no-id", R"({"songId":"s","name":"named by its file"})");
    LogCapture log;
    ResourceStorage catalogue(env);
    catalogue.LoadMidis();
    EXPECT_EQ(Ids(catalogue.QueryAllAlbums()), std::vector<std::string>{"good"});
    EXPECT_EQ(Ids(catalogue.SongProtoList()), std::vector<std::string>{"s"});
    // Sorted by name, "fine" comes before "named by its file".
    EXPECT_EQ(Ids(catalogue.QueryMidisBySongId("s")), (std::vector<std::string>{"m", "no-id"}));
    // Five documents are unusable: two albums by their dates, broken JSON, a track of the wrong
    // type and a list in place of an object.
    EXPECT_GE(log.Lines(LogLevel::Warning).size(), 5u);
}

TEST_F(CatalogueTest, PiecesOfNoSongGetGeneratedAlbumsAndSongs) {
    PutAlbum("catalogue", "2001-01-01");
    PutDoc("midis", "d1", R"({"_id":"d1","name":"one","sourceAlbumName":"Album/X","sourceSongName":"Song",
                              "coverUrl":"https://covers/1"})");
    PutDoc("midis", "d2", R"({"_id":"d2","name":"two","sourceAlbumName":"Album/X","sourceSongName":"Song",
                              "coverUrl":"https://covers/2"})");
    // A blank name and a null name are both treated as unknown.
    PutDoc("midis", "d3", R"({"_id":"d3","name":"three","sourceAlbumName":"  ","sourceSongName":null})");
    PutDoc("midis", "d4", R"({"_id":"d4","name":"four","sourceAlbumName":"Album","sourceSongName":"X/Song"})");
    ResourceStorage catalogue(env);
    catalogue.LoadMidis();

    const std::string songId = ResourceStorage::GetFakeSongId("Album/X", "Song");
    EXPECT_EQ(Ids(catalogue.QueryMidisBySongId(songId)), (std::vector<std::string>{"d1", "d2"}));
    // Both pieces of the generated album have a cover, and the one loaded last wins; the song gets
    // the same one.
    EXPECT_EQ(catalogue.QueryCoverUrlById("Album/X"), "https://covers/2");
    EXPECT_EQ(catalogue.QueryCoverUrlById(songId), "https://covers/2");
    EXPECT_EQ(catalogue.QueryCoverUrlById("catalogue"), std::nullopt);
    // Each missing name is replaced by the translated "Unknown", so such pieces gather in one
    // shared song.
    const std::string unknown = ResourceStorage::GetFakeSongId("[ui.app]Unknown", "[ui.app]Unknown");
    EXPECT_EQ(Ids(catalogue.QueryMidisBySongId(unknown)), std::vector<std::string>{"d3"});
    // The escaped separator keeps ("Album/X", "Song") and ("Album", "X/Song") apart.
    EXPECT_EQ(Ids(catalogue.QueryMidisBySongId(ResourceStorage::GetFakeSongId("Album", "X/Song"))),
              std::vector<std::string>{"d4"});
    // Generated albums come after the catalogue's, in the order they were made.
    EXPECT_EQ(Ids(catalogue.QueryAllAlbums()),
              (std::vector<std::string>{"catalogue", "Album/X", "[ui.app]Unknown", "Album"}));
    // Generated songs carry no order of their own, so their track is 0.
    for (const SongPtr& song : catalogue.QuerySongsByAlbumId("Album/X")) EXPECT_EQ(song->track, 0);
}

TEST(GetFakeSongId, EscapesItsSeparator) {
    // Joined without escaping, the first two pairs would both read "a/b/c". The backslash needs
    // escaping as well, or the album "a\" with song "b" would give "a\/b", the same text as the
    // escaped name "a/b".
    const std::pair<const char*, const char*> pairs[] = {
        {"a/b", "c"}, {"a", "b/c"}, {"a\\", "b"}, {"a", "\\b"}, {"a\\/", "b"}, {"a", "/b"}, {"", "a/b"}, {"a/b", ""},
    };
    std::set<std::string> ids;
    for (auto [album, song] : pairs) ids.insert(ResourceStorage::GetFakeSongId(album, song));
    // As many ids as pairs means that no two of them collided.
    EXPECT_EQ(ids.size(), std::size(pairs));
    EXPECT_EQ(ResourceStorage::GetFakeSongId("Local Midis", "Unknown"), "Local Midis/Unknown");
    EXPECT_EQ(ResourceStorage::GetFakeSongId("a/b", "c\\d"), "a\\/b/c\\\\d");
}

TEST_F(CatalogueTest, QueriesOrderAndWalkTheCatalogue) {
    PutAlbum("late", "2021-03-01T10:00:00+02:00");  // 08:00 UTC
    PutAlbum("early", "2021-03-01 09:00:00");       // after "late", once the offset counts
    PutAlbum("first", "1999-12-31");
    PutAlbum("empty", "2000-06-01");
    // Written out of track order, so the sorted result cannot come from the order of writing.
    PutSong("t3", "first", 3);
    PutSong("t1", "first", 1);
    PutSong("t2", "first", 2);
    PutSong("l1", "late", 5);
    PutSong("e1", "early", 1);
    // Its album does not exist, so browsing by album never reaches this song or its MIDI.
    PutSong("orphan", "no-such-album", 1);
    PutMidi("m-b", "t1", "beta");
    PutMidi("m-a", "t1", "alpha");
    PutMidi("m-t2", "t2", "x");
    PutMidi("m-l1", "l1", "x");
    PutMidi("m-e1", "e1", "x");
    PutMidi("m-orphan", "orphan", "x");
    ResourceStorage catalogue(env);
    catalogue.LoadMidis();

    EXPECT_EQ(Ids(catalogue.QueryAllAlbums()), (std::vector<std::string>{"first", "empty", "late", "early"}));
    EXPECT_EQ(Ids(catalogue.QuerySongsByAlbumId("first")), (std::vector<std::string>{"t1", "t2", "t3"}));
    // An album without songs gives an empty list; the walk below has to step over it.
    EXPECT_TRUE(catalogue.QuerySongsByAlbumId("empty").empty());
    EXPECT_EQ(catalogue.QueryAlbumById("nothing"), nullptr);
    EXPECT_EQ(catalogue.QueryAlbumById("First"), nullptr);  // exact case

    // Browsing goes m-a, m-b, m-t2, m-l1, m-e1. An id outside that order starts again at m-a.
    const std::vector<std::pair<const char*, const char*>> next = {
        {"m-a", "m-b"},                              // within a song, by name
        {"m-b", "m-t2"},                             // across songs
        {"m-t2", "m-l1"},                            // across albums, past the empty one and song t3 with no MIDI
        {"m-l1", "m-e1"},      {"m-e1", "m-a"},      // the last wraps to the first
        {"no-such-id", "m-a"}, {"m-orphan", "m-a"},  // never visited by the walk
    };
    for (auto [from, to] : next) {
        ASSERT_NE(catalogue.QueryNextMidiById(from), nullptr) << from;
        EXPECT_EQ(catalogue.QueryNextMidiById(from)->_id, to) << from;
    }

    std::set<std::string> seen;
    // A fixed seed makes the draws repeatable. In 200 draws all six pieces must turn up, m-orphan
    // included, because the draw covers the whole list and not just the browsing order.
    catalogue.SeedRandom(7);
    for (int i = 0; i < 200; ++i) seen.insert(*catalogue.QueryRandomMidi()->_id);
    EXPECT_EQ(seen.size(), catalogue.MidiProtoList().size());
}

TEST_F(CatalogueTest, EmptyCatalogueAnswersNothingWithoutCrashing) {
    ResourceStorage catalogue(env);
    // Init does not unpack the fixture's bundle, so the catalogue stays empty although the
    // environment offers one.
    catalogue.Init();
    EXPECT_TRUE(catalogue.QueryAllAlbums().empty());
    EXPECT_EQ(catalogue.QueryNextMidiById("x"), nullptr);
    EXPECT_EQ(catalogue.QueryRandomMidi(), nullptr);
    EXPECT_TRUE(catalogue.Search("a").Empty());
    EXPECT_TRUE(catalogue.MidisInBrowsingOrder().empty());
    // With no own file to list, the local album has no name either.
    EXPECT_EQ(catalogue.LocalMidiSourceAlbumName(), "");
}

TEST_F(CatalogueTest, ResultsOutliveAReload) {
    PutAlbum("a", "2020-01-01");
    ResourceStorage catalogue(env);
    catalogue.LoadMidis();
    // The pointers share ownership of the records, so a caller may go on showing them after a
    // reload.
    std::vector<AlbumPtr> shown = catalogue.QueryAllAlbums();
    fs::remove(dir / "Db/albums/a");
    catalogue.LoadMidis();
    EXPECT_TRUE(catalogue.QueryAllAlbums().empty());
    ASSERT_EQ(shown.size(), 1u);
    // The old record must also be unchanged, so a reload makes new records and doesn't reuse the
    // ones handed out.
    EXPECT_EQ(shown[0]->name, "Album a");
}

TEST_F(CatalogueTest, SearchFindsNamesByEveryWordIgnoringCase) {
    PutAlbum("a1", "2020-01-01");
    PutAlbum("a2", "2020-01-02");
    // Accented Latin, Cyrillic and Greek capitals, so ignoring case has to work beyond ASCII.
    PutDoc("albums", "a3", R"({"_id":"a3","name":"ÉTUDES ДЛЯ ΟΔΥΣΣΕΙΑ","date":"2019-01-01"})");
    PutSong("s2", "a2", 1);
    PutSong("s1", "a1", 1);
    PutMidi("m2", "s2", "Clair de la Lune (piano)");
    PutMidi("m1", "s1", "Au clair de la lune");
    PutMidi("m3", "s1", "Lune\nnouvelle");
    ResourceStorage catalogue(env);
    catalogue.LoadMidis();

    // Extra blanks and word order do not matter, but every word must occur: m3 contains "lune" but
    // not "clair" and is left out.
    CatalogueSearchResult hits = catalogue.Search("  LUNE clair ");
    EXPECT_EQ(Ids(hits.Midis()), (std::vector<std::string>{"m1", "m2"}));  // browsing order
    EXPECT_EQ(hits.AlbumCount(), 0u);
    EXPECT_EQ(Ids(catalogue.Search("album").Albums()), (std::vector<std::string>{"a1", "a2"}));
    // A word may match any part of a name, so "s" alone is found in "Song s1".
    EXPECT_EQ(Ids(catalogue.Search("song s").Songs()), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(Ids(catalogue.Search("études для").Albums()), std::vector<std::string>{"a3"});
    EXPECT_EQ(Ids(catalogue.Search("οδυσσεια").Albums()), std::vector<std::string>{"a3"});
    // No single name holds all three words: m3 lacks "clair", and the other two lack "nouvelle".
    EXPECT_EQ(catalogue.Search("lune nouvelle clair").MidiCount(), 0u);
    EXPECT_EQ(Ids(catalogue.Search("lune nouvelle").Midis()), std::vector<std::string>{"m3"});
    // A query of blanks finds nothing, not everything.
    EXPECT_TRUE(catalogue.Search("   ").Empty());

    // Typing on refines the previous result and finds what a fresh search finds.
    CatalogueSearchResult typed = catalogue.Search("l");
    // The steps include a trailing blank, which changes nothing, and a last word that leaves no
    // hits.
    for (std::string_view query : {"lu", "lun", "lune", "lune ", "lune c", "lune cl", "lune clx"}) {
        // The previous result is both input and target; it is replaced only after the search has
        // returned.
        typed = catalogue.Search(query, &typed);
        EXPECT_EQ(Ids(typed.Midis()), Ids(catalogue.Search(query).Midis())) << query;
    }
    // A result of another query or an older catalogue is not refined but searched afresh.
    CatalogueSearchResult other = catalogue.Search("au");
    // Narrowing the hits for "au" would leave m1 only and lose the other two. The order is that of
    // browsing: m1 and m3 in the first album, then m2.
    EXPECT_EQ(Ids(catalogue.Search("lune", &other).Midis()), (std::vector<std::string>{"m1", "m3", "m2"}));
    catalogue.LoadMidis();
    // This query does extend "au", but the reload in between means the old result may no longer be
    // built upon.
    EXPECT_EQ(Ids(catalogue.Search("au clair", &other).Midis()), std::vector<std::string>{"m1"});
}

TEST_F(CatalogueTest, LanguageListKeepsOrderAndFirstOfDuplicates) {
    env.readLangOptionList = [] {
        return std::string(R"({"langOptionList":[{"name":"English","lang":"en"},{"name":"日本語","lang":"ja"},
                                                 {"name":"Again","lang":"en"},{"name":"No code"}]})");
    };
    LogCapture log;
    ResourceStorage catalogue(env);
    catalogue.Init();
    // The repeated code and the entry without one both keep their places, so positions match the
    // list as written.
    ASSERT_EQ(catalogue.LangOptionList().size(), 4u);
    // The index counts from zero in list order.
    EXPECT_EQ(catalogue.LangOptionByLang("ja")->index, 1);
    // A lookup by code returns the first entry; the later "en" can only be reached by its index.
    EXPECT_EQ(catalogue.LangOptionByLang("en")->name, "English");
    EXPECT_EQ(catalogue.LangOptionByIndex(2)->name, "Again");
    // Positions just past the end and below zero both give null.
    EXPECT_EQ(catalogue.LangOptionByIndex(4), nullptr);
    EXPECT_EQ(catalogue.LangOptionByIndex(-1), nullptr);
    EXPECT_EQ(log.Lines(LogLevel::Warning).size(), 1u);
}

TEST(CatalogueDate, ParsesTheIsoFormsAndRefusesTheRest) {
    // Results are milliseconds since 1970 in UTC, and a time without an offset is taken as UTC. An
    // offset is subtracted: 01:00 at +01:00 is 0, and midnight at -0130 is 90 minutes, or
    // 5,400,000. Digits past the milliseconds are cut off. 1900 was no leap year but 2000 was, so
    // only one of the two February 29ths is accepted.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"1970-01-01", 0},
        {"1970-01-01T00:00:01Z", 1000},
        {"1970-01-01T00:00:00.5", 500},
        {"1970-01-01 01:00", 3'600'000},
        {"1970-01-01T01:00:00+01:00", 0},
        {"1970-01-01T00:00:00-0130", 5'400'000},
        {"2000-02-29", 951'782'400'000},
        {"2020-04-26T12:34:56.789123Z", 1'587'904'496'789},
        {"1900-02-29", std::nullopt},
        {"2020-13-01", std::nullopt},
        {"2020-1-1", std::nullopt},
        {"2020-01-01T24:00", std::nullopt},
        {"2020-01-01T10:00Zjunk", std::nullopt},
        {"2020-01-01T10:00:00.", std::nullopt},
        {"", std::nullopt},
        {"Sun Apr 26 2020", std::nullopt},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(ParseCatalogueDate(text), expected) << text;
    // Text written for the current time must be readable by the same parser.
    EXPECT_TRUE(ParseCatalogueDate(CurrentLocalDateText()).has_value()) << CurrentLocalDateText();
}
