/*
 * Checks that saving a file replaces it as a whole or leaves it as it was, and that broken or
 * abandoned files can be cleared away. The tests work in a temporary folder and often list its
 * names as well as reading the content, since a leftover temporary file is a failure too.
 */
#include "storage/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "StorageTestSupport.h"

using namespace Lumavell::Storage;
using namespace Lumavell::Storage::Testing;
namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesWholeContentAndLeavesNoTemporary) {
    TempFolder dir;
    WriteFileAtomically(dir / "settings", std::string(100000, 'a'));
    // Shorter than the first content, so remains of the old text would show.
    WriteFileAtomically(dir / "settings", "short");
    EXPECT_EQ(GetFile(dir / "settings"), "short");
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"settings"});
    EXPECT_EQ(ReadFileText(dir / "settings"), "short");
}

TEST(AtomicFile, UncommittedWriterKeepsTheOldFile) {
    TempFolder dir;
    PutFile(dir / "doc", "old");
    {
        // Goes out of scope at the closing brace without a commit, which must discard the new text
        // and its temporary file.
        AtomicFileWriter out(dir / "doc");
        out.Write("new and half");
    }
    EXPECT_EQ(GetFile(dir / "doc"), "old");
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"doc"});
}

TEST(AtomicFile, KeepsPermissionsOfTheReplacedFile) {
    TempFolder dir;
    PutFile(dir / "private", "x");
    fs::permissions(dir / "private", fs::perms::owner_read | fs::perms::owner_write);
    WriteFileAtomically(dir / "private", "y");
    EXPECT_EQ(fs::status(dir / "private").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(AtomicFile, ReplacesASymlinkInsteadOfWritingThroughIt) {
    TempFolder dir;
    PutFile(dir / "elsewhere", "keep");
    fs::create_symlink(dir / "elsewhere", dir / "link");
    // The link itself gives way to a regular file; the file it pointed to keeps its text.
    WriteFileAtomically(dir / "link", "mine");
    EXPECT_EQ(GetFile(dir / "elsewhere"), "keep");
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(GetFile(dir / "link"), "mine");
}

TEST(AtomicFile, FailuresNameTheFile) {
    TempFolder dir;
    fs::path missing = dir / "no-such-folder" / "file";
    try {
        WriteFileAtomically(missing, "x");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
    }
    EXPECT_THROW(ReadFileText(missing), std::runtime_error);
    EXPECT_THROW(ReadFileText(dir.path()), std::runtime_error);
}

TEST(AtomicFile, LongNamesStillGetATemporaryBeside) {
    TempFolder dir;
    // Common Linux file systems allow 255 bytes in a name. A dot, these 250 letters and .tmp-
    // already make 256, so the full name cannot go into the temporary's.
    std::string name(250, 'n');
    WriteFileAtomically(dir / name, "x");
    EXPECT_EQ(GetFile(dir / name), "x");
}

TEST(AtomicFile, MoveAsideAndStaleTemporaries) {
    TempFolder dir;
    PutFile(dir / "JsonStorage", "{broken");
    PutFile(dir / ".JsonStorage.tmp-123456", "{half");
    PutFile(dir / ".other.tmp-1", "{half");
    EXPECT_TRUE(IsTemporaryFileName(".JsonStorage.tmp-123456"));
    EXPECT_FALSE(IsTemporaryFileName("JsonStorage"));

    // Given a name, this removes that file's temporaries alone; .other.tmp-1 stays until the call
    // without a name further down.
    EXPECT_EQ(RemoveStaleTemporaries(dir.path(), "JsonStorage"), 1);
    fs::path first = MoveAside(dir / "JsonStorage");
    PutFile(dir / "JsonStorage", "{again");
    // Must get a name of its own even right after the first move, or it would overwrite the
    // earlier copy.
    fs::path second = MoveAside(dir / "JsonStorage");
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.filename().string().starts_with("JsonStorage.corrupt-")) << first;
    EXPECT_EQ(GetFile(first), "{broken");
    EXPECT_EQ(GetFile(second), "{again");
    EXPECT_FALSE(fs::exists(dir / "JsonStorage"));

    PutFile(dir / "doc", "x");
    EXPECT_TRUE(MoveAside(dir / "doc", true).filename().string().starts_with(".doc.corrupt-"));
    EXPECT_EQ(RemoveStaleTemporaries(dir.path()), 1);
    // The two copies of JsonStorage and the hidden one of doc.
    EXPECT_EQ(ListNames(dir.path()).size(), 3u);
}
