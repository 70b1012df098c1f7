// The web side: MIDI files and covers by name, and sign-up with its rules.

#include "server/commands/ServiceSite.h"

#include <gtest/gtest.h>

#include "../store/StoreBackends.h"
#include "support/FileFixtures.h"
#include "support/TempFolder.h"

using namespace Lumavell::Server;
using namespace Lumavell::Server::Testing;

namespace {

TEST(ServiceSiteRules, UserNamesAndPasswords) {
    // The name starting with "a23" that passes has 31 characters and the refused one ending in X
    // has 33; two characters are too few. An empty problem text means that the name is accepted.
    const struct {
        const char* name;
        bool ok;
    } names[] = {
        {"alice", true},
        {"Bob_2.x-y", true},
        {"ab", false},
        {"a234567890123456789012345678901", true},
        {"a2345678901234567890123456789012X", false},
        {"_lead", false},
        {".dot", false},
        {"space name", false},
        {"semi;colon", false},
        {"<b>x</b>", false},
        {"ünï", false},
        {"", false},
    };
    for (const auto& n : names) EXPECT_EQ(UserNameProblem(n.name).empty(), n.ok) << n.name;
    // Seven characters are refused and eight accepted, so the minimum is exactly eight.
    EXPECT_NE(PasswordProblem("1234567"), "");
    EXPECT_EQ(PasswordProblem("12345678"), "");
    EXPECT_NE(PasswordProblem(std::string(1025, 'x')), "");
    // The length 9 is given because a plain C string would end at the NUL and be refused for being
    // short. The literal is split because \0 followed directly by 5 would be read as one octal
    // escape.
    EXPECT_NE(PasswordProblem(std::string("1234\0"
                                          "5678",
                                          9)),
              "");
}

class ServiceSiteTest : public StoreTest {};

TEST_P(ServiceSiteTest, ServesMidisAndCoversByPlainNamesOnly) {
    NewMidi midi;
    midi.bytes = "MThd bytes";
    const std::string hash = store_->AddMidi(midi).hash;
    const Lumavell::Testing::TempFolder covers;
    Lumavell::Testing::PutFile(covers / "a.png", "png");
    Lumavell::Testing::PutFile(covers / "sub" / "b.png", "inner");
    // The 10 is the number of sign-ups allowed per address, which plays no part in this test.
    ServiceSite site(*store_, ServiceSiteOptions{covers.path(), 10, {}});

    EXPECT_EQ(site.MidiFile(hash), "MThd bytes");
    // A well-formed hash without a piece and a text that is no hash get the same empty answer, so
    // neither throws.
    EXPECT_EQ(site.MidiFile("0123456789abcdef0123456789abcdef"), std::nullopt);
    EXPECT_EQ(site.MidiFile("../../etc/passwd"), std::nullopt);
    EXPECT_EQ(site.Cover("a.png"), "png");
    // Both a.png and sub/b.png exist, so the names that lead to them by a path are refused for
    // their form and not because a file is missing. "sub" exists too, but as a folder.
    for (const char* bad : {"", ".", "..", "sub/b.png", "../a.png", "sub", "missing.png", "..\\a.png"}) {
        EXPECT_EQ(site.Cover(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(ServiceSite(*store_, ServiceSiteOptions{}).Cover("a.png"), std::nullopt) << "no covers folder";
}

TEST_P(ServiceSiteTest, SignUpMakesAnAccountOnceAndIsLimitedPerAddress) {
    Lumavell::Server::UnixMs now = 1'000'000;
    // Allows four sign-ups an hour from one address. The clock is captured by reference, so
    // changing now below moves the site's time.
    ServiceSite site(*store_, ServiceSiteOptions{{}, 4, [&] { return now; }});
    const SignUpOutcome made = site.SignUp("carol", "long enough", "1.2.3.4");
    EXPECT_TRUE(made.ok) << made.message;
    EXPECT_TRUE(store_->VerifyUser("carol", "long enough"));
    // The password differs from the first, so it is the name alone that counts as taken.
    EXPECT_EQ(site.SignUp("carol", "another one", "1.2.3.4").message, "The name carol is taken");
    EXPECT_FALSE(site.SignUp("x", "long enough", "1.2.3.4").ok);
    EXPECT_FALSE(site.SignUp("dave", "short", "1.2.3.4").ok);
    // Four attempts from that address this hour, good or bad: the fifth waits.
    const SignUpOutcome limited = site.SignUp("erin", "long enough", "1.2.3.4");
    EXPECT_FALSE(limited.ok);
    EXPECT_NE(limited.message.find("Too many sign-ups"), std::string::npos);
    // The name erin is still free, which shows that the limited attempt created nothing.
    EXPECT_TRUE(site.SignUp("erin", "long enough", "5.6.7.8").ok);
    // One millisecond more than an hour, so all the earlier attempts have run out.
    now += 60 * 60 * 1000 + 1;
    EXPECT_TRUE(site.SignUp("frank", "long enough", "1.2.3.4").ok);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServiceSiteTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
