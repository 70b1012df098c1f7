/*
 * Checks the service store by calling it and reading back what it kept, with the same tests run on
 * SQLite and on PostgreSQL. The helpers Midi and Play fill in records with predictable values, so
 * that the expected counts, averages and orders can be worked out by hand. Plays, loves, votes and
 * comments are refused for an unknown user or midi, so tests add those first. Times are passed in
 * as plain numbers, which makes "newest first" depend on the test data and not on the clock. The
 * last test stands apart: it uses PostgreSQL alone and cuts the store's connections while it is
 * open.
 */
#include "server/store/ServiceStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "PostgresCluster.h"
#include "StoreBackends.h"
#include "server/store/PostgresConnection.h"
#include "server/store/SqlDialect.h"
#include "server/store/SqliteConnection.h"

using namespace Lumavell::Server;
using namespace Lumavell::Server::Testing;

namespace {

NewMidi Midi(std::string name, std::string artist = "", std::string album = "", std::string song = "",
             UnixMs at = 1'000) {
    NewMidi midi;
    // The bytes end in the name, so midis of different names are different files to the store, and
    // the same name twice would be a duplicate. This has to come before the name is moved away
    // below.
    midi.bytes = "MThd\0\0\0\6" + name;
    midi.name = std::move(name);
    midi.artistName = std::move(artist);
    midi.albumName = std::move(album);
    midi.songName = std::move(song);
    midi.uploadedAt = at;
    return midi;
}

// The combo is a tenth of the score and the accuracy is fixed, which lets a test foresee the
// averages. An empty play id, the default, means that the play is stored each time it is sent.
TrialRecord Play(std::string user, int score, std::string grade = "A", std::string playId = "", UnixMs at = 5'000) {
    TrialRecord record;
    record.userName = std::move(user);
    record.trial.score = score;
    record.trial.combo = score / 10;
    record.trial.accuracy = 0.5f;
    record.trial.perfectCount = 3;
    record.grade = std::move(grade);
    // Reads record.grade because grade itself has just been moved from. Any grade but "F" is a
    // pass.
    record.passed = record.grade != "F";
    record.playId = std::move(playId);
    record.playedAt = at;
    return record;
}

std::vector<std::string> Names(const std::vector<MidiProto>& midis) {
    std::vector<std::string> names;
    // A midi without a name shows up as "?" in a failed comparison instead of being dropped from
    // the list.
    for (const MidiProto& m : midis) names.push_back(m.name.value_or("?"));
    return names;
}

using ServiceStoreTest = StoreTest;

TEST_P(ServiceStoreTest, AccountsAreCreatedOnceAndVerifiedByPassword) {
    auto created = store_->CreateUser("mika", "secret pass", 42);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->name, "mika");
    EXPECT_FALSE(store_->CreateUser("mika", "other", 43)) << "a taken name";
    EXPECT_TRUE(store_->CreateUser("Mika", "other", 43)) << "names are compared byte for byte";

    auto verified = store_->VerifyUser("mika", "secret pass");
    ASSERT_TRUE(verified);
    // Still 42 and not 43: the refused second sign-up left the first account as it was.
    EXPECT_EQ(verified->createdAt, 42);
    // A trailing space makes another password; nothing is trimmed.
    EXPECT_FALSE(store_->VerifyUser("mika", "secret pass "));
    EXPECT_FALSE(store_->VerifyUser("mika", ""));
    EXPECT_FALSE(store_->VerifyUser("nobody", "secret pass"));
    EXPECT_TRUE(store_->VerifyUser("Mika", "other"));
    EXPECT_TRUE(store_->FindUser("mika"));
    EXPECT_FALSE(store_->FindUser("mik"));
}

TEST_P(ServiceStoreTest, FailedLoginsAreCountedPerAddressWithinTheWindow) {
    store_->RecordLoginAttempt("10.0.0.1", false, 1'000);
    store_->RecordLoginAttempt("10.0.0.1", false, 2'000);
    store_->RecordLoginAttempt("10.0.0.1", true, 2'500);
    store_->RecordLoginAttempt("10.0.0.2", false, 2'600);
    EXPECT_EQ(store_->CountFailedLogins("10.0.0.1", 0), 2);
    // The second argument is where the window starts: from 1'500 on, the failure at 1'000 drops
    // out, the one at 2'000 stays, and the success at 2'500 is not a failure.
    EXPECT_EQ(store_->CountFailedLogins("10.0.0.1", 1'500), 1);
    EXPECT_EQ(store_->CountFailedLogins("10.0.0.2", 0), 1);
    EXPECT_EQ(store_->CountFailedLogins("10.0.0.3", 0), 0);
    // A day later the old attempts are forgotten.
    store_->RecordLoginAttempt("10.0.0.9", false, 2'000 + 25LL * 3600 * 1000);
    // The window starts at 0, so both failures would still count if they were kept. The attempt
    // that came 25 hours after the later one was from another address, so the clearing is not done
    // per address.
    EXPECT_EQ(store_->CountFailedLogins("10.0.0.1", 0), 0);
}

TEST_P(ServiceStoreTest, AMidiIsKeptWithItsBytesNamesAndCatalogueRecords) {
    NewMidi midi = Midi("Prelude", "Jo", "Winter Album", "First Snow", 1'703'419'200'123);
    // Every byte value, so that nothing treats the file as text.
    midi.bytes.clear();
    // The value 0 comes first, so code that stopped at a zero byte would keep nothing of this
    // file.
    for (int i = 0; i < 256; ++i) midi.bytes.push_back(static_cast<char>(i));
    midi.desc = "two hands";
    midi.authorName = "Arranger A";
    midi.composerName = "Composer C";
    midi.status = "approved";
    AddMidiResult added = store_->AddMidi(midi);
    EXPECT_TRUE(added.added);
    EXPECT_EQ(added.hash.size(), 32u);
    EXPECT_FALSE(store_->AddMidi(midi).added) << "the same bytes again";

    EXPECT_EQ(store_->MidiBytes(added.hash), midi.bytes);
    auto got = store_->GetMidi(added.hash);
    ASSERT_TRUE(got);
    // The hash is also the record's id, so either one finds the midi.
    EXPECT_EQ(got->_id, added.hash);
    EXPECT_EQ(got->hash, added.hash);
    EXPECT_EQ(got->name, "Prelude");
    EXPECT_EQ(got->desc, "two hands");
    EXPECT_EQ(got->artistName, "Jo");
    EXPECT_EQ(got->sourceAlbumName, "Winter Album");
    EXPECT_EQ(got->sourceSongName, "First Snow");
    EXPECT_EQ(got->status, "approved");
    // The time is in milliseconds since 1970: the last three digits, 123, must survive as ".123",
    // and the text is in UTC.
    EXPECT_EQ(got->uploadedDate, "2023-12-24T12:00:00.123Z");
    // Stops the test here if a record is missing, since the lines below read through these
    // optionals.
    ASSERT_TRUE(got->song && got->album && got->author && got->composer);
    EXPECT_EQ(got->song->name, "First Snow");
    EXPECT_EQ(got->song->albumId, got->album->_id);
    EXPECT_EQ(got->song->composerId, got->composer->_id);
    EXPECT_EQ(got->songId, got->song->_id);
    EXPECT_EQ(got->album->name, "Winter Album");
    EXPECT_EQ(got->author->name, "Arranger A");
    EXPECT_EQ(got->authorId, got->author->_id);
    EXPECT_EQ(got->composer->name, "Composer C");

    // A second arrangement of the same song shares its records.
    auto second = store_->AddMidi(Midi("Prelude (easy)", "", "Winter Album", "First Snow"));
    // The second midi names no composer, yet gets the same song: the same song title on the same
    // album is enough to find the record again.
    EXPECT_EQ(store_->GetMidi(second.hash)->song->_id, got->song->_id);
    auto bare = store_->AddMidi(Midi("Loose"));
    // An empty name makes no catalogue record, and the id that would point to one is absent too.
    EXPECT_FALSE(store_->GetMidi(bare.hash)->song);
    EXPECT_FALSE(store_->GetMidi(bare.hash)->songId);

    // A well-formed hash that is not stored gives an empty result, not an exception.
    EXPECT_FALSE(store_->GetMidi("0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(store_->MidiBytes("0123456789abcdef0123456789abcdef"));
}

TEST_P(ServiceStoreTest, SearchMatchesWordStartsOfNameArtistAlbumAndSong) {
    store_->AddMidi(Midi("Moonlight Sonata", "Ludwig", "Night Pieces", "Sonata 14", 1));
    store_->AddMidi(Midi("Gymnopedie", "Erik", "Salon", "Gymnopedie No 1", 2));
    store_->AddMidi(Midi("Clair de lune", "Claude", "Night Pieces", "Suite bergamasque", 3));
    store_->AddMidi(Midi("Ça ira", "Peuple", "Révolution", "Chant", 4));
    struct Case {
        std::string query;
        std::vector<std::string> names;  // newest first
    };
    // The upload times 1 to 4 set the order, so "night" lists the midi of time 3 before the one of
    // time 1. The words of a query may match in different fields: in "night clau" the first is
    // found in the album and the second in the artist, which only one midi has together.
    const std::vector<Case> cases = {
        {"moonlight", {"Moonlight Sonata"}},               // name, any case
        {"ERIK", {"Gymnopedie"}},                          // artist
        {"night", {"Clair de lune", "Moonlight Sonata"}},  // album
        {"bergamasque", {"Clair de lune"}},                // song
        {"gymno", {"Gymnopedie"}},                         // start of a word
        {"night clau", {"Clair de lune"}},                 // every word must match
        {"onata", {}},                                     // not the middle of a word
        {"révolution", {"Ça ira"}},
        {"moonlight — «»", {"Moonlight Sonata"}},  // punctuation beyond ASCII is no word either
        {"zzz", {}},
        {"", {"Ça ira", "Clair de lune", "Gymnopedie", "Moonlight Sonata"}},
        {"!!! ...", {"Ça ira", "Clair de lune", "Gymnopedie", "Moonlight Sonata"}},  // no words: everything
    };
    for (const Case& c : cases) {
        // Page 0 is the first page; these few midis are expected to fit on it.
        EXPECT_EQ(Names(store_->SearchMidis(c.query, 0)), c.names) << "query: " << c.query;
    }
}

TEST_P(ServiceStoreTest, SearchTextIsNeverSyntax) {
    store_->AddMidi(Midi("It's \"quoted\"", "O'Brien"));
    // Quotes, operators and wildcards of SQL and of full-text search, then bytes that are not
    // valid UTF-8. A query may find nothing, but it must not fail.
    for (std::string query : {"'",
                              "\"",
                              "'; DROP TABLE midis; --",
                              "a\" OR 1=1 --",
                              "NEAR(a b)",
                              "name:x",
                              "x*",
                              "a & b | !c",
                              "(((",
                              "\\",
                              "o'brien",
                              "it's",
                              "-",
                              "^a",
                              "*",
                              "%",
                              "_",
                              "?",
                              "\xff\xfe not utf-8 \xc3",
                              "\xed\xa0\x80"}) {
        EXPECT_NO_THROW(store_->SearchMidis(query, 0)) << query;
    }
    // Not failing is not enough: text with quotes in it must still find its midi, and in any case
    // of letters.
    EXPECT_EQ(Names(store_->SearchMidis("o'brien", 0)), std::vector<std::string>{"It's \"quoted\""});
    EXPECT_EQ(Names(store_->SearchMidis("\"quoted", 0)), std::vector<std::string>{"It's \"quoted\""});
    EXPECT_EQ(store_->SearchMidis("", 0).size(), 1u) << "the table is still there";
    // Scripts without spaces between words: a run of them is one word, found by its start.
    store_->AddMidi(Midi("夜の歌", "作曲家"));
    EXPECT_EQ(Names(store_->SearchMidis("夜の", 0)), std::vector<std::string>{"夜の歌"});
    // The emoji is no word and so is left out; if it counted, nothing would match, as every word
    // has to.
    EXPECT_EQ(Names(store_->SearchMidis("作曲家 🎹", 0)), std::vector<std::string>{"夜の歌"});
    // Long words are cut between characters, and only so many words are used.
    std::string longWord;
    for (int i = 0; i < 100; ++i) longWord += "é";
    // Each "é" takes two bytes in UTF-8. The single "x" in front makes them start at odd offsets,
    // so a plain cut at an even number of bytes would split one in half.
    EXPECT_NO_THROW(store_->SearchMidis("x" + longWord, 0));
    std::string manyWords;
    for (int i = 0; i < 1000; ++i) manyWords += "o ";
    EXPECT_NO_THROW(store_->SearchMidis(manyWords, 0));
}

TEST_P(ServiceStoreTest, SearchPagesAreFixedSizeAndDisjoint) {
    // Two full pages and a rest of 5, so that the third page is partly filled and the fourth is
    // empty.
    constexpr int COUNT = 2 * STORE_PAGE_SIZE + 5;
    for (int i = 0; i < COUNT; ++i) store_->AddMidi(Midi("Etude " + std::to_string(i), "", "", "", 100 + i));
    std::set<std::string> seen;
    std::vector<std::size_t> sizes;
    for (int page = 0; page < 4; ++page) {
        auto found = store_->SearchMidis("etude", page);
        sizes.push_back(found.size());
        // insert reports false for a name that is already in the set, which here means that an
        // earlier page held it too.
        for (const auto& m : found) EXPECT_TRUE(seen.insert(*m.name).second) << *m.name << " on two pages";
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{STORE_PAGE_SIZE, STORE_PAGE_SIZE, 5, 0}));
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(COUNT));
    // The times are 100 + i, so the midi added last is the newest and leads the first page.
    EXPECT_EQ(store_->SearchMidis("etude", 0).front().name, "Etude " + std::to_string(COUNT - 1));
    // A page below zero is empty rather than an error or the first page.
    EXPECT_TRUE(store_->SearchMidis("etude", -1).empty());
    // Such a page number times the page size can pass the range of an int; the result must be an
    // empty page, not a wrapped offset.
    EXPECT_TRUE(store_->SearchMidis("", 2'000'000'000).empty());
}

TEST_P(ServiceStoreTest, APlayIsStoredOnceUnderItsPlayId) {
    std::string hash = store_->AddMidi(Midi("Piece")).hash;
    store_->CreateUser("ann", "pw", 0);
    store_->CreateUser("bob", "pw", 0);
    EXPECT_TRUE(store_->InsertTrial(hash, Play("ann", 500, "A", "play-1")));
    EXPECT_FALSE(store_->InsertTrial(hash, Play("ann", 900, "S", "play-1"))) << "a repeated upload";
    EXPECT_TRUE(store_->InsertTrial(hash, Play("bob", 400, "B", "play-1"))) << "play ids are per user";
    EXPECT_TRUE(store_->InsertTrial(hash, Play("ann", 100, "C")));
    EXPECT_TRUE(store_->InsertTrial(hash, Play("ann", 100, "C"))) << "no play id: stored each time";
    EXPECT_FALSE(store_->InsertTrial(hash, Play("carl", 100, "C", "x"))) << "unknown user";
    EXPECT_FALSE(store_->InsertTrial("ffffffffffffffffffffffffffffffff", Play("ann", 1, "F", "y")));
    // Four of the seven calls stored a play: one by ann and one by bob as "play-1", and two by ann
    // without an id.
    EXPECT_EQ(store_->GetMidi(hash)->trialCount, 4);
    // Not 900: the repeated upload was refused whole and did not improve the stored play.
    EXPECT_EQ(store_->BestTrial(hash, "ann")->trial.score, 500);
}

TEST_P(ServiceStoreTest, RankingHoldsEachUsersBestFinishedPlayBestFirst) {
    std::string hash = store_->AddMidi(Midi("Piece")).hash;
    for (const char* user : {"ann", "bob", "cid", "dee"}) store_->CreateUser(user, "pw", 0);
    store_->InsertTrial(hash, Play("ann", 300, "B", "", 10));
    store_->InsertTrial(hash, Play("ann", 700, "A", "", 20));
    store_->InsertTrial(hash, Play("bob", 700, "A", "", 15));  // same score, earlier: ranks first
    store_->InsertTrial(hash, Play("cid", 900, "S", "", 30));
    // The highest score of them all, so this play would lead the ranking if withdrawn plays were
    // let in.
    TrialRecord left = Play("dee", 2'000, "F", "", 40);
    left.trial.withdrew = true;
    store_->InsertTrial(hash, left);

    auto ranking = store_->Ranking(hash, 0);
    // Three rows for five plays: ann's 300 is hidden by her 700, and dee has no finished play.
    ASSERT_EQ(ranking.size(), 3u);
    EXPECT_EQ(ranking[0].userName, "cid");
    EXPECT_EQ(ranking[1].userName, "bob");
    EXPECT_EQ(ranking[2].userName, "ann");
    EXPECT_EQ(ranking[2].trial.score, 700);
    EXPECT_EQ(ranking[2].grade, "A");
    EXPECT_EQ(ranking[2].trial.perfectCount, 3);
    EXPECT_FLOAT_EQ(ranking[2].trial.accuracy, 0.5f);
    EXPECT_EQ(ranking[2].trial.hash, hash);
    EXPECT_TRUE(store_->Ranking(hash, 1).empty());
    EXPECT_FALSE(store_->BestTrial(hash, "dee")) << "only a withdrawn play";
    EXPECT_EQ(store_->BestTrial(hash, "cid")->grade, "S");

    // A play sent late from an outbox, as good and played earlier, takes the place.
    store_->InsertTrial(hash, Play("ann", 700, "A", "", 12));
    // The score is compared before anything else: 699 does not replace bob's 700, though it was
    // played earlier and has a better grade.
    store_->InsertTrial(hash, Play("bob", 699, "S", "", 1));
    // Ann's 700 now dates from 12 and bob's from 15, so the two change places behind cid.
    ranking = store_->Ranking(hash, 0);
    EXPECT_EQ(ranking.at(1).userName, "ann");
    EXPECT_EQ(ranking.at(1).playedAt, 12);
    EXPECT_EQ(ranking.at(2).userName, "bob");
    EXPECT_EQ(ranking.at(2).trial.score, 700);
}

TEST_P(ServiceStoreTest, CountersFollowPlaysLovesVotesAndDownloads) {
    std::string hash = store_->AddMidi(Midi("Piece")).hash;
    for (const char* user : {"ann", "bob", "cid"}) store_->CreateUser(user, "pw", 0);
    store_->InsertTrial(hash, Play("ann", 1'000, "SS"));  // the top grade counts as an S
    store_->InsertTrial(hash, Play("bob", 500, "B"));
    // A failed play counts as a play and pulls the averages down, but it is no pass.
    store_->InsertTrial(hash, Play("cid", 0, "F"));

    EXPECT_TRUE(store_->SetLove(hash, "ann", true));
    EXPECT_TRUE(store_->SetLove(hash, "ann", true));  // twice counts once
    EXPECT_TRUE(store_->SetLove(hash, "bob", true));
    EXPECT_TRUE(store_->SetLove(hash, "bob", false));
    // Taking back a love that is already gone succeeds as well and must not lower the count again.
    EXPECT_TRUE(store_->SetLove(hash, "bob", false));
    EXPECT_TRUE(store_->SetVote(hash, "ann", 1));
    EXPECT_TRUE(store_->SetVote(hash, "ann", -1));  // changed, not added
    EXPECT_TRUE(store_->SetVote(hash, "bob", 1));
    EXPECT_TRUE(store_->SetVote(hash, "cid", 1));
    EXPECT_TRUE(store_->SetVote(hash, "cid", 0));  // taken back
    // Votes outside -1 to 1 are refused and leave the earlier vote as it was.
    EXPECT_FALSE(store_->SetVote(hash, "cid", 2));
    EXPECT_FALSE(store_->SetLove(hash, "nobody", true));
    EXPECT_FALSE(store_->SetVote("ffffffffffffffffffffffffffffffff", "ann", 1));
    store_->CountDownload(hash);
    store_->CountDownload(hash);

    // Read once, after the changes above, so the values below are the sum of them.
    MidiProto m = *store_->GetMidi(hash);
    EXPECT_EQ(m.trialCount, 3);
    EXPECT_EQ(m.passCount, 2);
    EXPECT_EQ(m.failCount, 1);
    EXPECT_EQ(std::vector<int>({m.sCount, m.aCount, m.bCount, m.cCount, m.dCount, m.fCount}),
              std::vector<int>({1, 0, 1, 0, 0, 1}));
    // (1'000 + 500 + 0) / 3 = 500, and for the combos (100 + 50 + 0) / 3 = 50.
    EXPECT_FLOAT_EQ(m.avgScore, 500.f);
    EXPECT_FLOAT_EQ(m.avgCombo, 50.f);
    EXPECT_FLOAT_EQ(m.avgAccuracy, 0.5f);
    EXPECT_EQ(m.loveCount, 1);
    // Two votes stand at the end, ann's -1 and bob's 1, which add up to 0. Cid's was taken back
    // and counts in neither number.
    EXPECT_EQ(m.voteCount, 2);
    EXPECT_EQ(m.voteSum, 0);
    EXPECT_EQ(m.upCount, 1);
    EXPECT_EQ(m.downCount, 1);
    EXPECT_EQ(m.downloadCount, 2);
    EXPECT_TRUE(store_->Loves(hash, "ann"));
    EXPECT_FALSE(store_->Loves(hash, "bob"));
    EXPECT_EQ(store_->Vote(hash, "ann"), -1);
    EXPECT_EQ(store_->Vote(hash, "cid"), 0);
}

TEST_P(ServiceStoreTest, CommentsComeNewestFirstWithTheWritersGrade) {
    std::string hash = store_->AddMidi(Midi("Piece")).hash;
    store_->CreateUser("ann", "pw", 0);
    store_->CreateUser("bob", "pw", 0);
    store_->InsertTrial(hash, Play("ann", 800, "S"));
    EXPECT_TRUE(store_->AddComment(hash, "ann", "lovely", 100));
    EXPECT_TRUE(store_->AddComment(hash, "bob", "hard", 200));
    // The refused comments carry the latest time, so they would come first in the list below if
    // they had been stored.
    EXPECT_FALSE(store_->AddComment(hash, "carl", "who?", 300));
    EXPECT_FALSE(store_->AddComment("ffffffffffffffffffffffffffffffff", "ann", "where?", 300));

    auto comments = store_->Comments(hash, 10);
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_EQ(comments[0].userName, "bob");
    // Bob has not played the piece; his comment is listed all the same, with an empty grade.
    EXPECT_EQ(comments[0].trialGrade, "");
    EXPECT_EQ(comments[1].text, "lovely");
    EXPECT_EQ(comments[1].trialGrade, "S");
    EXPECT_EQ(comments[1].createdAt, 100);
    EXPECT_EQ(store_->Comments(hash, 1).size(), 1u);
}

TEST_P(ServiceStoreTest, HostileTextsAreStoredAndReturnedAsGiven) {
    const std::vector<std::string> texts = {
        "'; DROP TABLE users; --",
        "Robert'); DELETE FROM midis WHERE ('1'='1",
        "\"double\" and 'single' and `back`",
        "<script>alert('x')</script><b>bold</b>&amp;",
        "? $1 %s %n {0} \\x00 \\",
        "日本語のテキスト 🎹 Ünïcödé — \u200b",
        "line\nbreak\ttab\r",
    };
    int i = 0;
    for (const std::string& text : texts) {
        // The number keeps the names apart and the text makes them hostile, so the same string
        // passes through names, passwords, comments, translations, settings and reports.
        std::string user = text + std::to_string(i);
        ASSERT_TRUE(store_->CreateUser(user, text, i)) << text;
        EXPECT_TRUE(store_->VerifyUser(user, text)) << text;
        NewMidi midi = Midi(text, text, text, text, i);
        midi.bytes += std::to_string(i);
        midi.desc = text;
        midi.uploaderName = user;
        std::string hash = store_->AddMidi(midi).hash;
        auto got = store_->GetMidi(hash);
        EXPECT_EQ(got->name, text);
        EXPECT_EQ(got->desc, text);
        EXPECT_EQ(got->album->name, text);
        EXPECT_EQ(got->uploaderName, user);
        EXPECT_TRUE(store_->AddComment(hash, user, text, i));
        // i is also the time, so with a limit of 1 the entry just added is the one that comes
        // back.
        EXPECT_EQ(store_->Comments(hash, 1).at(0).text, text);
        EXPECT_EQ(store_->Comments(hash, 1).at(0).userName, user);
        store_->ImportTranslations({{text, text, text, text}});
        EXPECT_EQ(store_->Translate(text, text, text), text);
        store_->SetSetting(text, text);
        EXPECT_EQ(store_->Setting(text), text);
        store_->AddErrorReport({text, user, text, i});
        EXPECT_EQ(store_->ErrorReports(1).at(0).json, text);
        ++i;
    }
    // Each round added one midi; a text that ran as a command could have removed rows or the
    // table.
    EXPECT_EQ(store_->SearchMidis("", 0).size(), texts.size()) << "every table still there";
    // The length 3 is given because a plain literal would end at the zero byte and become "a". A
    // text with a zero byte is refused with an error, not stored cut short.
    EXPECT_THROW(store_->SetSetting(std::string("a\0b", 3), "x"), StoreError);
}

TEST_P(ServiceStoreTest, TranslationsSettingsAndErrorReports) {
    store_->ImportTranslations({{"Play", "de", "ui", "Spielen"}, {"Play", "fr", "ui", "Jouer"}});
    // Replaces the German text and leaves the French one from the first import alone.
    store_->ImportTranslations({{"Play", "de", "ui", "Los"}});
    EXPECT_EQ(store_->Translate("Play", "de", "ui"), "Los");
    EXPECT_EQ(store_->Translate("Play", "fr", "ui"), "Jouer");
    // The third argument is part of the key: the same word in the same language has no text under
    // "song".
    EXPECT_FALSE(store_->Translate("Play", "fr", "song"));

    EXPECT_FALSE(store_->Setting("androidVersion"));
    store_->SetSetting("androidVersion", "1.2.3");
    store_->SetSetting("androidVersion", "1.2.4");
    EXPECT_EQ(store_->Setting("androidVersion"), "1.2.4");

    // A report without a user name is accepted.
    store_->AddErrorReport({"1.2.3.4", "", R"({"message":"old"})", 10});
    store_->AddErrorReport({"1.2.3.4", "ann", R"({"message":"new"})", 20});
    auto reports = store_->ErrorReports(5);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].userName, "ann");
    EXPECT_EQ(reports[1].json, R"({"message":"old"})");
}

TEST_P(ServiceStoreTest, TheBundleHoldsEverything) {
    NewMidi a = Midi("A", "", "Album", "Song", 1);
    a.composerName = "Comp";
    store_->AddMidi(a);
    // Names no album, song or person, so the bundle's single entries below can come only from the
    // first midi.
    store_->AddMidi(Midi("B", "", "", "", 2));
    store_->ImportTranslations({{"Song", "ja", "song", "歌"}});
    MidiBundleProto bundle = store_->Bundle();
    EXPECT_EQ(Names(bundle.midis), (std::vector<std::string>{"B", "A"}));
    ASSERT_EQ(bundle.albums.size(), 1u);
    ASSERT_EQ(bundle.songs.size(), 1u);
    // The ids inside the bundle must fit together, since they are what ties a song to its album
    // there.
    EXPECT_EQ(bundle.songs[0].albumId, bundle.albums[0]._id);
    ASSERT_EQ(bundle.persons.size(), 1u);
    EXPECT_EQ(bundle.persons[0].name, "Comp");
    ASSERT_EQ(bundle.translations.size(), 1u);
    EXPECT_EQ(bundle.translations[0].text, "歌");
}

TEST_P(ServiceStoreTest, ReopeningKeepsEverything) {
    std::string hash = store_->AddMidi(Midi("Kept")).hash;
    store_->CreateUser("ann", "pw", 0);
    store_->InsertTrial(hash, Play("ann", 10, "C", "p"));
    // The first store is gone before the second opens, so the answers below come from the database
    // and not from memory.
    store_.reset();
    store_ = Open();
    EXPECT_TRUE(store_->VerifyUser("ann", "pw"));
    EXPECT_EQ(store_->GetMidi(hash)->trialCount, 1);
    // The play id is remembered across the reopening, so a play sent again is still refused.
    EXPECT_FALSE(store_->InsertTrial(hash, Play("ann", 10, "C", "p")));
}

TEST_P(ServiceStoreTest, ADatabaseOfANewerSchemaIsRefused) {
    // Closed first, so that Open below has to read the version afresh. store_ stays empty for the
    // rest of the test.
    store_.reset();
    std::unique_ptr<SqlConnection> raw;
    if (GetParam() == Backend::Sqlite) {
        raw = std::make_unique<SqliteConnection>(where_);
    } else {
        raw = std::make_unique<PostgresConnection>(where_);
    }
    // One above what this program knows. It is written straight to the table, past the store.
    raw->Execute("UPDATE schema_version SET version = ?", {STORE_SCHEMA_VERSION + 1});
    EXPECT_THROW(Open(), StoreError);
}

// Runs each of the tests above once per back end.
INSTANTIATE_TEST_SUITE_P(Backends, ServiceStoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace

namespace {

// Every connection the server held is cut (as by a restart of the database):
// the pooled connections are found dead on their next use and opened again,
// and no call fails for it.
TEST(PostgresStoreTest, CallsGoOnAfterTheServerDroppedEveryConnection) {
    std::string why;
    PostgresCluster* cluster = PostgresCluster::Shared(why);
    if (cluster == nullptr) GTEST_SKIP() << "PostgreSQL back end not tested: " << why;
    std::string where = cluster->NewDatabase();
    StoreOptions options;
    options.scryptLogN = 8;
    auto store = OpenServiceStore(where, options);
    std::string hash = store->AddMidi(Midi("Piece")).hash;
    store->CreateUser("ann", "pw", 0);

    // Joins the same database as the store, which is why the query has to leave out its own
    // process.
    PostgresConnection admin(where);
    auto cut = admin.Query(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
        "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    // If no connection was cut, the calls below would prove nothing.
    ASSERT_FALSE(cut.empty());

    // A read, a write and another read, each of which must work without the caller trying again.
    EXPECT_TRUE(store->GetMidi(hash));
    EXPECT_TRUE(store->InsertTrial(hash, Play("ann", 10, "C", "p")));
    EXPECT_EQ(store->GetMidi(hash)->trialCount, 1);
    // The store closes its connections before the database goes. The admin connection is still
    // open at that point; DropDatabase gets past it with FORCE.
    store.reset();
    cluster->DropDatabase(where);
}

}  // namespace
