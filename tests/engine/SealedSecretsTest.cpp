/*
 * Checks how secrets are sealed on disk with a key file kept in the same folder. Tests store a
 * secret, tamper with the sealed file, the key file or the name, and expect loading to return
 * nothing instead of wrong text. Undamaged secrets must open again, even from a new object on the
 * same folder.
 */
#include "engine/SealedSecrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/FileFixtures.h"
#include "support/TempFolder.h"
#include "toolkit/Log.h"

namespace {

using Lumavell::Engine::SealedSecrets;
using Lumavell::Testing::GetFile;
using Lumavell::Testing::PutFile;
using Lumavell::Testing::TempFolder;
namespace fs = std::filesystem;

// Keeps only the read, write and execute bits, so special bits such as sticky cannot upset an
// exact comparison.
fs::perms Mode(const fs::path& file) { return fs::status(file).permissions() & fs::perms::all; }

class SealedSecretsTest : public ::testing::Test {
protected:
    void SetUp() override { Systemf::Log::SetEcho(false); }
    void TearDown() override { Systemf::Log::SetEcho(true); }
    // Has to come before secrets, whose initialiser reads the folder's path.
    TempFolder dir;
    SealedSecrets secrets{dir.path()};
};

TEST_F(SealedSecretsTest, KeyAndSealedFileAreTheUsersOnlyAndHoldNoClearText) {
    ASSERT_TRUE(secrets.Store("TEMP_PASSWORD", "correct horse battery"));
    EXPECT_EQ(Mode(secrets.KeyFile()), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Mode(secrets.SealedFile("TEMP_PASSWORD")), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(GetFile(secrets.SealedFile("TEMP_PASSWORD")).find("correct horse"), std::string::npos);
    // A fresh object has nothing in memory, so it must find the key on disk.
    EXPECT_EQ(SealedSecrets(dir.path()).Load("TEMP_PASSWORD"), "correct horse battery");
    // A second store keeps the key and replaces the secret.
    const std::string key = GetFile(secrets.KeyFile());
    // An empty secret is still a value: loading it gives "", not an absent result.
    ASSERT_TRUE(secrets.Store("TEMP_PASSWORD", ""));
    EXPECT_EQ(GetFile(secrets.KeyFile()), key);
    EXPECT_EQ(secrets.Load("TEMP_PASSWORD"), "");
}

TEST_F(SealedSecretsTest, ADamagedOrMovedSecretOrAnotherKeyOpensNothing) {
    ASSERT_TRUE(secrets.Store("TEMP_PASSWORD", "hunter2"));
    std::string sealed = GetFile(secrets.SealedFile("TEMP_PASSWORD"));

    // Under another name: the name is part of what was sealed.
    PutFile(secrets.SealedFile("OTHER"), sealed);
    EXPECT_FALSE(secrets.Load("OTHER").has_value());
    // One byte changed.
    sealed[sealed.size() / 2] ^= 1;
    PutFile(secrets.SealedFile("TEMP_PASSWORD"), sealed);
    EXPECT_FALSE(secrets.Load("TEMP_PASSWORD").has_value());
    // Cut short, and empty.
    PutFile(secrets.SealedFile("TEMP_PASSWORD"), sealed.substr(0, 10));
    EXPECT_FALSE(secrets.Load("TEMP_PASSWORD").has_value());
    PutFile(secrets.SealedFile("TEMP_PASSWORD"), "");
    EXPECT_FALSE(secrets.Load("TEMP_PASSWORD").has_value());

    // A key file lost: the secret sealed under the old key stays shut, a new one works.
    ASSERT_TRUE(secrets.Store("TEMP_PASSWORD", "hunter2"));
    fs::remove(secrets.KeyFile());
    EXPECT_FALSE(secrets.Load("TEMP_PASSWORD").has_value());
    // With the key file gone, storing makes a new key and replaces the secret that can no longer
    // be opened.
    ASSERT_TRUE(secrets.Store("TEMP_PASSWORD", "hunter3"));
    EXPECT_EQ(secrets.Load("TEMP_PASSWORD"), "hunter3");
}

TEST_F(SealedSecretsTest, AKeyFileOthersCouldReadOrALinkIsNotUsed) {
    ASSERT_TRUE(secrets.Store("TEMP_PASSWORD", "hunter2"));
    fs::permissions(secrets.KeyFile(), fs::perms::group_read, fs::perm_options::add);
    EXPECT_FALSE(secrets.Load("TEMP_PASSWORD").has_value());
    // Storing is refused too, instead of using the exposed key or quietly making another.
    EXPECT_FALSE(secrets.Store("TEMP_PASSWORD", "hunter2"));
    fs::permissions(secrets.KeyFile(), fs::perms::group_read, fs::perm_options::remove);
    // Works again once the permission is gone, which shows that the refused calls left both key
    // and sealed file intact.
    EXPECT_EQ(secrets.Load("TEMP_PASSWORD"), "hunter2");

    // A link planted where the key would be made is neither followed nor replaced.
    TempFolder other;
    SealedSecrets planted(other.path());
    // The link's target exists and is empty, so a key written through the link would show up as
    // content here.
    PutFile(other.path() / "elsewhere", "");
    fs::create_symlink(other.path() / "elsewhere", planted.KeyFile());
    EXPECT_FALSE(planted.Store("TEMP_PASSWORD", "hunter2"));
    EXPECT_EQ(GetFile(other.path() / "elsewhere"), "");
    EXPECT_FALSE(fs::exists(planted.SealedFile("TEMP_PASSWORD")));
}

TEST_F(SealedSecretsTest, NamesThatCouldLeaveTheFolderAreRefused) {
    // "lower" has no path characters at all, so the rule is narrower than refusing separators and
    // dots.
    for (const char* name : {"", "../X", "a/b", "lower", "TEMP_PASSWORD/.."}) {
        EXPECT_FALSE(secrets.Store(name, "x")) << name;
        EXPECT_FALSE(secrets.Load(name).has_value()) << name;
    }
    // Refused names must fail before a key is made, so no key file appears.
    EXPECT_FALSE(fs::exists(secrets.KeyFile()));
}

}  // namespace
