/*
 * Checks how files are replaced as a whole, read within limits, moved aside and tidied up, each
 * time in a fresh TempFolder. New content goes to a temporary beside the target and takes its name
 * only when the write is complete, so a reader finds either the old or the new content. PutFile,
 * GetFile and ListNames set up and inspect the folder apart from the functions being tested; the
 * listing shows whether a temporary was left behind.
 */
#include "toolkit/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/FileFixtures.h"
#include "support/TempFolder.h"
#include "toolkit/FileRead.h"

using namespace Systemf;
using namespace Lumavell::Testing;
namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesWholeContentAndLeavesNoTemporary) {
    TempFolder dir;
    // The long content comes first so that a tail left behind the shorter one would be seen.
    WriteFileAtomically(dir / "settings", std::string(100000, 'a'));
    WriteFileAtomically(dir / "settings", "short");
    EXPECT_EQ(GetFile(dir / "settings"), "short");
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"settings"});
    EXPECT_EQ(ReadFileText(dir / "settings"), "short");
}

TEST(AtomicFile, UncommittedWriterKeepsTheOldFile) {
    TempFolder dir;
    PutFile(dir / "doc", "old");
    {
        // The writer goes out of scope without a commit, which must discard its temporary and
        // leave the old file alone.
        AtomicFileWriter out(dir / "doc");
        out.Write("new and half");
    }
    EXPECT_EQ(GetFile(dir / "doc"), "old");
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"doc"});
}

TEST(AtomicFile, KeepsPermissionsOfTheReplacedFile) {
    TempFolder dir;
    PutFile(dir / "private", "x");
    // The replacement is a new file and would get default permissions unless those of the old file
    // are carried over.
    fs::permissions(dir / "private", fs::perms::owner_read | fs::perms::owner_write);
    WriteFileAtomically(dir / "private", "y");
    EXPECT_EQ(fs::status(dir / "private").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// By default the link itself is replaced by a regular file, and the file it pointed to keeps its
// content.
TEST(AtomicFile, ReplacesASymlinkInsteadOfWritingThroughIt) {
    TempFolder dir;
    PutFile(dir / "elsewhere", "keep");
    fs::create_symlink(dir / "elsewhere", dir / "link");
    WriteFileAtomically(dir / "link", "mine");
    EXPECT_EQ(GetFile(dir / "elsewhere"), "keep");
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(GetFile(dir / "link"), "mine");
}

TEST(AtomicFile, WritesThroughAChainOfLinksWhenAskedAndKeepsThem) {
    TempFolder dir;
    fs::create_directories(dir / "synced" / "deep");
    PutFile(dir / "synced" / "deep" / "real", "old");
    fs::create_symlink("deep/real", dir / "synced" / "hop");  // relative to its own folder
    fs::create_symlink(dir / "synced" / "hop", dir / "link");
    // The chain runs from link to synced/hop to synced/deep/real. The second target is relative
    // and must be resolved from the folder of hop, not from the working directory.
    WriteFileAtomically(dir / "link", "new", Durability::Synced, Links::WriteThrough);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_TRUE(fs::is_symlink(dir / "synced" / "hop"));
    EXPECT_EQ(GetFile(dir / "synced" / "deep" / "real"), "new");
    EXPECT_EQ(ListNames(dir / "synced" / "deep"), std::vector<std::string>{"real"});

    // A link whose target does not exist yet gets that target created, and the link stays.
    fs::create_symlink(dir / "missing", dir / "dangling");
    WriteFileAtomically(dir / "dangling", "made", Durability::Synced, Links::WriteThrough);
    EXPECT_EQ(GetFile(dir / "missing"), "made");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
}

TEST(AtomicFile, ReadsOnlyRegularFilesWithinTheLimitAndNeverWaits) {
    TempFolder dir;
    // Opening a pipe for reading normally waits for a writer, and /dev/zero never ends, so the
    // kind of file has to be checked without blocking and before reading.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zeros");
    PutFile(dir / "big", std::string(11, 'x'));
    struct Case {
        fs::path path;
        std::size_t limit;
        std::string reason;
    };
    // The size message gives the limit in whole MiB, which is why a limit of 10 bytes reads as 0.
    const Case cases[] = {
        {dir / "pipe", MAX_READ_BYTES,
         "it is a named pipe, not a regular file"},  // an open that blocked would hang here
        {dir / "zeros", MAX_READ_BYTES, "it is a device, not a regular file"},
        {dir.path(), MAX_READ_BYTES, "it is a folder, not a regular file"},
        {dir / "big", 10, "it holds 11 bytes, more than the 0 MiB"},
        {dir / "none", MAX_READ_BYTES, "No such file"},
    };
    for (const Case& c : cases) {
        try {
            ReadFileBytes(c.path, c.limit);
            ADD_FAILURE() << c.path << ": read";
        } catch (const FileReadError& e) {
            // Position 0 means that the message begins with this text; more may follow, such as
            // the rest of the system's error text.
            EXPECT_EQ(std::string(e.what()).find("Cannot read " + c.path.string() + ": " + c.reason), 0u) << e.what();
        }
    }
    // The limit is inclusive: 11 bytes pass with a limit of 11.
    EXPECT_EQ(ReadFileText(dir / "big", 11), std::string(11, 'x'));
}

TEST(AtomicFile, FailuresNameTheFile) {
    TempFolder dir;
    // The parent folder is missing and is not created by the write; the error must carry the full
    // path.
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
    // File names are commonly limited to 255 bytes. A leading dot, 250 letters, \".tmp-\" and six
    // digits would make 262, so the temporary's name has to be shortened.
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

    // With a name given, only the temporaries of that file go; the one of \"other\" stays until
    // the call without a name below.
    EXPECT_EQ(RemoveStaleTemporaries(dir.path(), "JsonStorage"), 1);
    fs::path first = MoveAside(dir / "JsonStorage");
    PutFile(dir / "JsonStorage", "{again");
    // Both moves may happen within the same moment, so the second must find a free name and not
    // overwrite the first copy.
    fs::path second = MoveAside(dir / "JsonStorage");
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.filename().string().starts_with("JsonStorage.corrupt-")) << first;
    EXPECT_EQ(GetFile(first), "{broken");
    EXPECT_EQ(GetFile(second), "{again");
    EXPECT_FALSE(fs::exists(dir / "JsonStorage"));

    PutFile(dir / "doc", "x");
    // The second argument asks for a hidden name. Despite its leading dot, this copy is not a
    // temporary and survives the sweep that follows.
    EXPECT_TRUE(MoveAside(dir / "doc", true).filename().string().starts_with(".doc.corrupt-"));
    EXPECT_EQ(RemoveStaleTemporaries(dir.path()), 1);
    // Left over are the two copies of JsonStorage and the hidden one of doc.
    EXPECT_EQ(ListNames(dir.path()).size(), 3u);
}
