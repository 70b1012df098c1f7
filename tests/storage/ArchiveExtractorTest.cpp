/*
 * Checks how archive entry names become paths below a target folder, and how extraction treats
 * real zip files built on the spot. The name tests call ArchiveNameTransform directly; most
 * extraction tests let MakeZip write an archive, hand its bytes to the extractor and compare what
 * appears in a temporary folder. ErrorOf turns an expected exception into its text, so a test can
 * go on to check what was left on disk. The last test works on an installed archive and skips
 * itself where that is absent.
 */
#include "storage/ArchiveExtractor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <deque>

#include "StorageTestSupport.h"
#include "support/ReadFile.h"
#include "toolkit/AtomicFile.h"

using namespace Lumavell::Storage;
using namespace Lumavell::Storage::Testing;
namespace fs = std::filesystem;

namespace {

// One entry for MakeZip to add. A name ending in a slash becomes a folder entry, and its content
// is then ignored.
struct Entry {
    std::string name;
    std::string content;
    // Marks the entry as a Unix symbolic link, whose content is the path it points to.
    bool symlink = false;
    // Leaves the content uncompressed, so that a test can find its text in the archive's bytes and
    // alter it.
    bool stored = false;
};

// Builds a real archive with libzip; returns its bytes.
std::vector<std::byte> MakeZip(const fs::path& file, const std::vector<Entry>& entries) {
    int code = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (zip == nullptr) throw std::runtime_error("cannot create fixture zip");
    for (const Entry& e : entries) {
        zip_int64_t index;
        if (!e.name.empty() && e.name.back() == '/') {
            index = zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // The source only points at the entry's bytes (the final 0 tells libzip not to free
            // them). They are read when the archive is closed, so the entries must live until
            // then.
            zip_source_t* source = zip_source_buffer(zip, e.content.data(), e.content.size(), 0);
            index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_RAW);
            // libzip takes over the source only if the add succeeds; after a failure the caller
            // still has to free it.
            if (index < 0) zip_source_free(source);
        }
        if (index < 0) throw std::runtime_error("cannot add " + e.name + ": " + zip_strerror(zip));
        // The upper 16 bits of the external attributes hold the Unix mode, so the file type has to
        // be shifted there for a reader to see a link.
        if (e.symlink) zip_file_set_external_attributes(zip, index, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        if (e.stored) zip_set_file_compression(zip, index, ZIP_CM_STORE, 0);
    }
    // libzip writes the archive at the close, so the file can be read back only after this.
    if (zip_close(zip) != 0) throw std::runtime_error("cannot write fixture zip");
    const std::vector<std::uint8_t> bytes = Lumavell::Testing::ReadFile(file);
    const auto raw = std::as_bytes(std::span(bytes));
    return {raw.begin(), raw.end()};
}

// Returns the text of the exception the action throws, or an empty string if it throws none, so
// that comparing with an expected message also fails when nothing was thrown.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Shortens the common call: no callback to confirm overwriting, and no filter for files or
// folders.
void Extract(std::span<const std::byte> zip, const fs::path& target,
             ArchiveExtractor::Overwrite overwrite = ArchiveExtractor::Overwrite::Always) {
    ArchiveExtractor().ExtractZip(zip, target, overwrite, nullptr, std::nullopt, std::nullopt, true);
}

}  // namespace

// Roots such as a slash, a drive or a server share are cut off, unusable characters become
// underscores, and .. is resolved while the name stays at or below the target. For example a/../b
// goes one down and one up and ends as /x/out/b, whereas a/../../evil goes one down and two up and
// is refused.
TEST(ArchiveNameTransform, ResolvesNamesBelowTheTargetOrRefusesThem) {
    ArchiveNameTransform transform("/x/out/");
    struct Case {
        std::string name;
        std::string expected;  // "!" for refused
    } cases[] = {
        {"Db/midis/x", "/x/out/Db/midis/x"},
        {"/Db/x", "/x/out/Db/x"},
        {"a//b:c|d", "/x/out/a/b_c_d"},
        {"back\\slash", "/x/out/back\\slash"},
        {"C:\\Db\\x", "/x/out/Db\\x"},
        {"C:/Db/x", "/x/out/Db/x"},
        {"//server/share/f", "/x/out/f"},
        {"\\\\server\\share\\f", "/x/out/f"},
        {"a/../b", "/x/out/b"},
        {"./c/./d", "/x/out/c/d"},
        {std::string("nul\0byte", 8), "/x/out/nul_byte"},
        {"a/..", ""},
        {"", ""},
        {"../evil", "!"},
        {"..", "!"},
        {"a/../../evil", "!"},
        {"../out2/f", "!"},  // sibling folder sharing the target's prefix
        {"../OUT/f", "!"},   // same folder name in another letter case
        {"../out/f", "!"},   // leaves the target even if it comes back
        {"C:../x", "!"},
        {"//server/share/../x", "!"},
    };
    for (const auto& c : cases) {
        if (c.expected == "!") {
            EXPECT_EQ(ErrorOf([&] { transform.TransformFile(c.name); }), "Parent traversal in paths is not allowed")
                << c.name;
        } else {
            EXPECT_EQ(transform.TransformFile(c.name).string(), c.expected) << c.name;
        }
    }
    EXPECT_EQ(transform.TransformFile(std::nullopt), fs::path());
    EXPECT_EQ(transform.TransformDirectory("d/e/").string(), "/x/out/d/e");
    // Nothing is left of a lone slash once its root is cut off. An empty file name gives an empty
    // path, but an empty folder name is an error.
    EXPECT_EQ(ErrorOf([&] { transform.TransformDirectory("/"); }), "Cannot have an empty directory name");
    transform.TrimIncomingPaths(true);
    // Trimming keeps just the last part of the name. Without it this name would be refused, since
    // it goes one down and then two up.
    EXPECT_EQ(transform.TransformFile("deep/../../er/f").string(), "/x/out/f");
}

TEST(ArchiveNameTransform, NamesReplacementsAndLimits) {
    EXPECT_EQ(ErrorOf([] { ArchiveNameTransform(""); }), "Directory name is invalid");
    EXPECT_FALSE(ArchiveNameTransform::IsValidName("a:b"));
    EXPECT_FALSE(ArchiveNameTransform::IsValidName("/abs"));
    EXPECT_FALSE(ArchiveNameTransform::IsValidName(std::nullopt));
    // The longest valid name has 260 characters: 261 fail here, and 260 pass below.
    EXPECT_FALSE(ArchiveNameTransform::IsValidName(std::string(261, 'a')));
    EXPECT_TRUE(ArchiveNameTransform::IsValidName("Db/midis/x"));
    EXPECT_TRUE(ArchiveNameTransform::IsValidName(std::string(260, 'a')));
    // The limit counts characters, not bytes: 200 three-byte characters pass.
    std::string wide;
    // Makes 600 bytes, far above 260 if bytes were counted.
    for (int i = 0; i < 200; ++i) wide += "\xe3\x81\x82";
    EXPECT_TRUE(ArchiveNameTransform::IsValidName(wide));
    EXPECT_NE(ErrorOf([] { ArchiveNameTransform::MakeValidName(std::string(300, 'a'), '_'); }).find("Path too long"),
              std::string::npos);

    ArchiveNameTransform transform("/x");
    // The replacement must itself be usable inside a name, so a wildcard and a separator are both
    // refused, each with its own message.
    EXPECT_EQ(ErrorOf([&] { transform.Replacement('*'); }), "invalid path character");
    EXPECT_EQ(ErrorOf([&] { transform.Replacement('/'); }), "invalid replacement character");
    // The setting lasts for later calls on this object, so the question mark below turns into a
    // dash and not an underscore.
    transform.Replacement('-');
    EXPECT_EQ(transform.TransformFile("a?b").string(), "/x/a-b");
}

TEST(ArchiveExtractor, ExtractsARealArchive) {
    TempFolder dir;
    auto zip = MakeZip(dir / "bundle.zip", {
                                               {"Db/midis/x", "{\"_id\":\"x\"}"},
                                               {"/Db/y", "why"},
                                               {"a//b:c|d", "odd"},
                                               {"empty/", ""},
                                               {"WebCache/big", std::string(200000, 'm')},
                                               {"stored", "plain", false, true},
                                           });
    fs::path target = dir / "data";
    // As the bundle resource comes: bytes in memory.
    std::vector<std::uint8_t> resource(reinterpret_cast<const std::uint8_t*>(zip.data()),
                                       reinterpret_cast<const std::uint8_t*>(zip.data()) + zip.size());
    ArchiveExtractor().ExtractZip(resource, target, ArchiveExtractor::Overwrite::Always, nullptr, std::nullopt,
                                  std::nullopt, true, false, "MidiBundle");
    EXPECT_EQ(GetFile(target / "Db/midis/x"), "{\"_id\":\"x\"}");
    EXPECT_EQ(GetFile(target / "Db/y"), "why");
    EXPECT_EQ(GetFile(target / "a/b_c_d"), "odd");
    // So many equal letters deflate to a tiny entry; this compares the full inflated length as
    // well as the bytes.
    EXPECT_EQ(GetFile(target / "WebCache/big"), std::string(200000, 'm'));
    EXPECT_EQ(GetFile(target / "stored"), "plain");
    EXPECT_FALSE(fs::exists(target / "empty"));  // folder entries create nothing by default
    // These four names and no more: an entry written under its unchanged name, or a folder made
    // for the empty entry, would add to the list.
    EXPECT_EQ(ListNames(target), (std::vector<std::string>{"Db", "WebCache", "a", "stored"}));

    // Reads the same archive again, now from the file MakeZip left on disk, with folder entries
    // switched on.
    ArchiveExtractor withFolders;
    withFolders.createEmptyDirectories = true;
    withFolders.ExtractZip(dir / "bundle.zip", dir / "again", ArchiveExtractor::Overwrite::Always, nullptr,
                           std::nullopt, std::nullopt, true);
    EXPECT_TRUE(fs::is_directory(dir / "again/empty"));
}

// An entry that climbs out of the target ends the extraction there: the entry before it stays on
// disk, and the one after it is not written.
TEST(ArchiveExtractor, EscapingEntryStopsTheExtraction) {
    TempFolder dir;
    fs::create_directories(dir / "x/out");
    fs::create_directories(dir / "x/out2");
    // out2 begins with the target's own name, so comparing plain text prefixes would let it pass;
    // OUT would pass a comparison that ignores letter case; the last name first goes down into sub
    // and then climbs two levels.
    for (std::string escape : {"../evil", "../out2/pwn", "../OUT/pwn", "sub/../../out2/pwn"}) {
        auto zip = MakeZip(dir / "bad.zip", {{"first", "1"}, {escape, "pwned"}, {"last", "3"}});
        std::string error = ErrorOf([&] { Extract(zip, dir / "x/out"); });
        // A search from the back limited to position 0 can match only at the start, so the message
        // must begin with this text; the entry's name follows somewhere after it.
        EXPECT_EQ(error.rfind("Parent traversal in paths is not allowed", 0), 0u) << escape << ": " << error;
        EXPECT_NE(error.find(escape), std::string::npos) << error;
        EXPECT_TRUE(fs::exists(dir / "x/out/first"));
        EXPECT_FALSE(fs::exists(dir / "x/out/last")) << escape;
        // Removed so that the next round proves afresh that the first entry was written, and so
        // that the folder is empty at the end.
        fs::remove(dir / "x/out/first");
    }
    EXPECT_EQ(ListNames(dir / "x"), (std::vector<std::string>{"out", "out2"}));
    EXPECT_TRUE(fs::is_empty(dir / "x/out2"));
    EXPECT_TRUE(fs::is_empty(dir / "x/out"));
}

TEST(ArchiveExtractor, LinkEntriesAreRefused) {
    TempFolder dir;
    auto zip = MakeZip(dir / "link.zip", {{"link", "/etc/passwd", true}, {"after", "x"}});
    std::string error = ErrorOf([&] { Extract(zip, dir / "out"); });
    EXPECT_NE(error.find("Links and special files are not allowed"), std::string::npos) << error;
    // symlink_status looks at the link itself. A plain exists would follow it and report on the
    // file it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out/link")));
    EXPECT_FALSE(fs::exists(dir / "out/after"));
    // A link that the filters leave out does not matter.
    ArchiveExtractor().ExtractZip(zip, dir / "filtered", ArchiveExtractor::Overwrite::Always, nullptr,
                                  std::string("^after$"), std::nullopt, true);
    EXPECT_EQ(ListNames(dir / "filtered"), std::vector<std::string>{"after"});
}

TEST(ArchiveExtractor, EntriesThatCannotBeDecompressedFail) {
    TempFolder dir;
    auto zip = MakeZip(dir / "z.zip", {{"good", "fine"}, {"bad", "0123456789abcdef", false, true}});
    // Finds the last match, which belongs to the entry added last, bad. It searches the unchanged
    // archive; the copies altered below have the same length, so the offsets hold for them too.
    auto find = [&](std::string_view what) {
        std::string_view view(reinterpret_cast<const char*>(zip.data()), zip.size());
        std::size_t at = view.rfind(what);
        EXPECT_NE(at, std::string_view::npos);
        return at;
    };
    // Method 6 (implode), which the reader does not know, in both headers.
    auto unknown = zip;
    std::size_t local = find(std::string_view("PK\3\4", 4));
    std::size_t central = find(std::string_view("PK\1\2", 4));
    // The compression method is a two-byte little-endian number at offset 8 of a local header and
    // offset 10 of a central one. A stored entry has 0 there, so setting the low byte makes it 6.
    unknown[local + 8] = std::byte{6};
    unknown[central + 10] = std::byte{6};
    std::string error = ErrorOf([&] { Extract(unknown, dir / "out1"); });
    EXPECT_NE(error.find("Unsupported compression method 6"), std::string::npos) << error;
    EXPECT_NE(error.find("\"bad\""), std::string::npos) << error;
    // The entry before the unreadable one has already been extracted and stays.
    EXPECT_TRUE(fs::exists(dir / "out1/good"));

    // A flipped byte in stored data: the checksum fails and no file appears.
    auto damaged = zip;
    // Changes the first character of the content but not the checksum recorded in the headers.
    damaged[find("0123456789abcdef")] = std::byte{'X'};
    error = ErrorOf([&] { Extract(damaged, dir / "out2"); });
    EXPECT_NE(error.find("Cannot decompress"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "out2/bad"));
    EXPECT_EQ(ListNames(dir / "out2"), std::vector<std::string>{"good"});

    std::vector<std::byte> notZip(100, std::byte{'x'});
    EXPECT_NE(ErrorOf([&] { Extract(notZip, dir / "out3"); }).find("as a ZIP archive"), std::string::npos);
}

TEST(ArchiveExtractor, OverwritePoliciesAndFilters) {
    TempFolder dir;
    auto zip = MakeZip(dir / "z.zip", {{"song.mid", "new"}, {"notes.txt", "new"}, {"Db/a", "new"}});
    // Gives all three files their old text again, so that a policy meets existing files and its
    // effect shows.
    auto reset = [&] {
        for (auto name : {"song.mid", "notes.txt", "Db/a"}) PutFile(dir / "out" / name, "old");
    };
    reset();
    Extract(zip, dir / "out", ArchiveExtractor::Overwrite::Never);
    EXPECT_EQ(GetFile(dir / "out/song.mid"), "old");
    Extract(zip, dir / "out", ArchiveExtractor::Overwrite::Always);
    EXPECT_EQ(GetFile(dir / "out/song.mid"), "new");

    reset();
    std::vector<std::string> asked;
    // The callback is asked once for each of the three existing files, and its answer decides:
    // true for song.mid replaces it, false for notes.txt keeps the old text.
    ArchiveExtractor().ExtractZip(
        zip, dir / "out", ArchiveExtractor::Overwrite::Prompt,
        [&](const std::string& file) {
            asked.push_back(file);
            return file.ends_with(".mid");
        },
        std::nullopt, std::nullopt, true);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(GetFile(dir / "out/song.mid"), "new");
    EXPECT_EQ(GetFile(dir / "out/notes.txt"), "old");
    // Extract passes no callback, and prompting without one is rejected as a wrong argument.
    EXPECT_THROW(Extract(zip, dir / "out", ArchiveExtractor::Overwrite::Prompt), std::invalid_argument);

    // A filter is a list of patterns separated by semicolons, where a leading minus excludes.
    // song.mid matches the first pattern; notes.txt matches none; Db/a is excluded by the second.
    ArchiveExtractor().ExtractZip(zip, dir / "filtered", ArchiveExtractor::Overwrite::Always, nullptr,
                                  std::string("\\.mid$;-^Db"), std::nullopt, true);
    EXPECT_EQ(ListNames(dir / "filtered"), std::vector<std::string>{"song.mid"});
    // This last filter looks at the folder part of an entry: Db/a lies in Db and passes, while the
    // two files at the top do not match.
    ArchiveExtractor().ExtractZip(zip, dir / "onlyDb", ArchiveExtractor::Overwrite::Always, nullptr, std::nullopt,
                                  std::string("^Db$"), true);
    EXPECT_EQ(ListNames(dir / "onlyDb"), std::vector<std::string>{"Db"});
}

TEST(ArchiveExtractor, NotificationsSeeFilesAndCanStop) {
    TempFolder dir;
    auto zip = MakeZip(dir / "z.zip", {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    std::deque<std::string> seen;
    FastZipEvents events;
    events.ProcessFile = [&](const std::string& name) {
        seen.push_back("process " + name);
        return true;
    };
    // Returning false stops the extraction, but after the file is complete: b is on disk, while c
    // is neither announced nor written.
    events.CompletedFile = [&](const std::string& name) {
        seen.push_back("done " + name);
        return name != "b";
    };
    ArchiveExtractor(events).ExtractZip(zip, dir / "out", ArchiveExtractor::Overwrite::Always, nullptr, std::nullopt,
                                        std::nullopt, true);
    EXPECT_EQ(seen, (std::deque<std::string>{"process a", "done a", "process b", "done b"}));
    EXPECT_EQ(ListNames(dir / "out"), (std::vector<std::string>{"a", "b"}));
}

// Compares the extracted tree with libzip's own listing of the same archive: each listed file must
// exist with its listed size, and the totals must agree.
TEST(ArchiveExtractor, ExtractsTheInstalledMusicBooks) {
    fs::path books = "/usr/share/games/pianobooster/music/BoosterMusicBooks.zip";
    if (!fs::exists(books)) GTEST_SKIP() << books << " is not installed";
    TempFolder dir;
    ArchiveExtractor().ExtractZip(books, dir / "out", std::nullopt);
    int code = 0;
    zip_t* zip = zip_open(books.c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(zip, nullptr);
    zip_int64_t files = 0;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat);
        std::string name = stat.name;
        // Folder entries create nothing by default, so they must not be counted.
        if (name.back() == '/') continue;
        ++files;
        // Uses the archive's name as the path, which works only for names the extractor leaves
        // unchanged.
        fs::path out = dir / "out" / name;
        ASSERT_TRUE(fs::is_regular_file(out)) << out;
        EXPECT_EQ(fs::file_size(out), stat.size) << out;
    }
    // Closes the archive without writing, as it was only read.
    zip_discard(zip);
    zip_int64_t written = 0;
    // Counts what is really on disk, to catch extra files that the loop over the listing cannot
    // notice.
    for (const auto& entry : fs::recursive_directory_iterator(dir / "out")) written += entry.is_regular_file();
    EXPECT_EQ(written, files);
    // Without any file in the archive, the checks above would pass without having compared
    // anything.
    EXPECT_GT(files, 0);
}
