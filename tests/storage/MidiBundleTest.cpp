// The bundle the build made (scripts/make-midi-bundle.py) against the Debian
// MIDI files it was made from, and the script itself on a machine without them.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <map>
#include <set>

#include "StorageTestSupport.h"
#include "storage/MiscHelper.h"
#include "storage/ResourceStorage.h"
#include "toolkit/FileRead.h"

using namespace Lumavell::Storage;
using namespace Lumavell::Storage::Testing;
using Lumavell::Net::MiscHelper;
namespace fs = std::filesystem;

namespace {

// Both paths come from a build-time macro, so the tests work whatever the current directory is
// when they run.
const fs::path SOURCE_DIR = LUMAVELL_SOURCE_DIR;
const fs::path TEST_PIECE = SOURCE_DIR / "resources/midi/test-piece.mid";

// Only the last extension decides: "x.mid.gz" is inflated, "x.mid" is read as it stands.
// ExpectAlbumOf can then compare unpacked bytes for both kinds.
std::vector<std::uint8_t> ReadMaybeGzipped(const fs::path& path) {
    if (path.extension() != ".gz") return Systemf::ReadFileBytes(path);
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot open " + path.string());
    std::vector<std::uint8_t> bytes;
    // The unpacked size is not known beforehand, so the data is gathered in pieces of up to 64
    // KiB.
    std::uint8_t chunk[65536];
    int n;
    while ((n = gzread(file, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    gzclose(file);
    return bytes;
}

std::vector<fs::path> MidiFilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    // With an error_code the iterator doesn't throw on a missing folder but yields no entries. The
    // empty list is what the first test uses to decide to skip.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (name.ends_with(".mid") || name.ends_with(".mid.gz")) files.push_back(entry.path());
    }
    // Directory order is unspecified, while ExpectAlbumOf pairs the file at index i with the song
    // at index i, so the list has to be sorted.
    std::sort(files.begin(), files.end());
    return files;
}

// A catalogue filled from one bundle in a data folder of its own. The folder is declared before
// the catalogue and is therefore destroyed after it.
struct Unpacked {
    explicit Unpacked(fs::path zip, std::string bundleId = "test") {
        CatalogueEnvironment env;
        env.dataDirectory = data.path();
        env.bundleId = std::move(bundleId);
        // The path is captured by value because the callback is kept in the environment and must
        // not refer to the constructor's parameter.
        env.readBundle = [zip] { return Systemf::ReadFileBytes(zip); };
        catalogue = std::make_unique<ResourceStorage>(env);
        // The result is stored for the test to check, since ASSERT macros cannot be used in a
        // constructor. Unpacking comes before loading, which reads the unpacked documents.
        unpacked = catalogue->DecompressMidiBundle();
        catalogue->LoadMidis();
    }
    // Gives null when no album has the name; an album without a name compares unequal and is
    // passed over.
    AlbumPtr AlbumNamed(std::string_view name) const {
        for (const AlbumPtr& album : catalogue->QueryAllAlbums()) {
            if (album->name == name) return album;
        }
        return nullptr;
    }
    TempFolder data;
    std::unique_ptr<ResourceStorage> catalogue;
    bool unpacked = false;
};

// Each source folder is one album: its songs in file order, one MIDI per
// file, named by its MD5, whose bytes are the file's (unpacked when gzipped).
void ExpectAlbumOf(const Unpacked& bundle, std::string_view albumName, const std::vector<fs::path>& files) {
    SCOPED_TRACE(std::string(albumName));
    AlbumPtr album = bundle.AlbumNamed(albumName);
    // A failed ASSERT leaves this helper only; the calling test goes on with its next album.
    ASSERT_NE(album, nullptr);
    std::vector<SongPtr> songs = bundle.catalogue->QuerySongsByAlbumId(*album->_id);
    // Equal sizes are required before the loop, which uses one index for both lists.
    ASSERT_EQ(songs.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].string());
        std::vector<std::uint8_t> expected = ReadMaybeGzipped(files[i]);
        std::vector<MidiPtr> midis = bundle.catalogue->QueryMidisBySongId(*songs[i]->_id);
        ASSERT_EQ(midis.size(), 1u);
        // The hash is taken over the unpacked bytes, so a gzipped source is not identified by its
        // compressed form.
        EXPECT_EQ(midis[0]->hash, MiscHelper::GetHexEncodedMd5Hash(std::span<const std::uint8_t>(expected)));
        EXPECT_EQ(midis[0]->sourceAlbumName, albumName);
        EXPECT_EQ(midis[0]->name, songs[i]->name);
        EXPECT_EQ(bundle.catalogue->ReadMidiBytes(*midis[0]), expected);
        // value_or keeps an absent id from being dereferenced; the lookup then decides whether the
        // check passes.
        ASSERT_NE(bundle.catalogue->QueryPersonById(midis[0]->authorId.value_or("")), nullptr);
        ASSERT_NE(bundle.catalogue->QueryPersonById(songs[i]->composerId.value_or("")), nullptr);
    }
}

// A missing album gives an empty list, so a comparison with the expected names fails instead of
// crashing.
std::vector<std::string> SongNames(const Unpacked& bundle, std::string_view albumName) {
    std::vector<std::string> names;
    if (AlbumPtr album = bundle.AlbumNamed(albumName)) {
        for (const SongPtr& song : bundle.catalogue->QuerySongsByAlbumId(*album->_id)) names.push_back(*song->name);
    }
    return names;
}

// Paths are put in single quotes for the shell, while the extra text goes in unquoted so that it
// can hold several options. Standard output is dropped but errors still show. The result is the
// status from std::system, 0 on success.
int RunScript(const fs::path& out, const fs::path& header, const std::string& extra) {
    std::string command = std::string("'") + LUMAVELL_PYTHON + "' '" +
                          (SOURCE_DIR / "scripts/make-midi-bundle.py").string() + "' --out '" + out.string() +
                          "' --id-header '" + header.string() + "' --test-piece '" + TEST_PIECE.string() + "' " +
                          extra + " >/dev/null";
    return std::system(command.c_str());
}

}  // namespace

TEST(MidiBundle, HoldsTheDebianMidiFilesAndTheTestPiece) {
    const fs::path blupi = LUMAVELL_PLANETBLUPI_DIR;
    const fs::path booster = LUMAVELL_PIANOBOOSTER_DIR;
    // Without the installed source files there is nothing to compare the bundle with, so the test
    // is skipped, not failed.
    if (MidiFilesIn(blupi).empty() || MidiFilesIn(booster / "BeginnerCourse").empty()) {
        GTEST_SKIP() << "planetblupi-music-midi or pianobooster is not installed";
    }
    Unpacked bundle(LUMAVELL_MIDI_BUNDLE_ZIP);
    ASSERT_TRUE(bundle.unpacked);

    std::vector<std::string> albums;
    for (const AlbumPtr& album : bundle.catalogue->QueryAllAlbums()) albums.push_back(*album->name);
    EXPECT_EQ(albums, (std::vector<std::string>{"Beginner Course", "Booster Music", "Planet Blupi", "Lumavell"}));
    ExpectAlbumOf(bundle, "Beginner Course", MidiFilesIn(booster / "BeginnerCourse"));
    ExpectAlbumOf(bundle, "Booster Music", MidiFilesIn(booster / "BoosterMusic"));  // four of them gzipped
    ExpectAlbumOf(bundle, "Planet Blupi", MidiFilesIn(blupi));
    ExpectAlbumOf(bundle, "Lumavell", {TEST_PIECE});
    EXPECT_EQ(SongNames(bundle, "Beginner Course"),
              (std::vector<std::string>{"Start With Middle C", "Chord Of C Major", "Up And Down", "Clair De La Lune",
                                        "Chord Of F Major", "Down And Up"}));
    EXPECT_EQ(SongNames(bundle, "Planet Blupi")[3], "Music 003");

    // Next walks every arrangement once and comes back to the first.
    const std::size_t count = bundle.catalogue->MidiProtoList().size();
    // The added one is the test piece, which comes from the source tree and not from either
    // package.
    EXPECT_EQ(count, MidiFilesIn(blupi).size() + MidiFilesIn(booster / "BeginnerCourse").size() +
                         MidiFilesIn(booster / "BoosterMusic").size() + 1);
    // An id that matches no arrangement yields the first one, which gives the walk its start.
    MidiPtr first = bundle.catalogue->QueryNextMidiById("");
    std::set<std::string> walked;
    MidiPtr at = first;
    // The number of steps is fixed, so a walk that gets stuck in a shorter cycle still ends. With
    // 3 arrangements and a walk going 1, 2, 1, the set would hold 2 ids and the size check would
    // fail.
    for (std::size_t i = 0; i < count; ++i) {
        walked.insert(*at->_id);
        at = bundle.catalogue->QueryNextMidiById(*at->_id);
    }
    EXPECT_EQ(walked.size(), count);
    EXPECT_EQ(at, first);
}

TEST(MidiBundle, ScriptMakesACatalogueOfTheTestPieceAloneAndTheSameBytesTwice) {
    TempFolder out;
    // The test never creates the "none" folder, so the script finds neither package, as on a
    // machine where they aren't installed.
    const std::string noDebian = "--planetblupi '" + (out / "none").string() + "' --pianobooster '" +
                                 (out / "none").string() + "' --version 9.9";
    ASSERT_EQ(RunScript(out / "a.zip", out / "a.h", noDebian), 0);
    ASSERT_EQ(RunScript(out / "b.zip", out / "b.h", noDebian), 0);
    // The two runs differ in time and output path, so equal archives mean that neither gets into
    // the bytes.
    EXPECT_EQ(GetFile(out / "a.zip"), GetFile(out / "b.zip"));
    std::string header = GetFile(out / "a.h");
    // The version given by option must open the bundle id; what follows the dash is left open
    // here.
    EXPECT_NE(header.find("#define LUMAVELL_MIDI_BUNDLE_ID \"9.9-"), std::string::npos) << header;

    Unpacked bundle(out / "a.zip");
    ASSERT_TRUE(bundle.unpacked);
    // Absent sources must not leave empty albums behind.
    ASSERT_EQ(bundle.catalogue->QueryAllAlbums().size(), 1u);
    ExpectAlbumOf(bundle, "Lumavell", {TEST_PIECE});

    // An id given by option has to appear in the header as a quoted string.
    ASSERT_EQ(RunScript(out / "c.zip", out / "c.h", noDebian + " --id fixed-id"), 0);
    EXPECT_NE(GetFile(out / "c.h").find("\"fixed-id\""), std::string::npos);
}
