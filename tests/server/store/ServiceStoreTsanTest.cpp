// Several worker threads, through two stores on one database (as two server
// processes would hold it), at once.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "StoreBackends.h"

using namespace Lumavell::Server;
using namespace Lumavell::Server::Testing;

namespace {

// Must be even: the tests split the threads in two halves by t % 2 and expect as many votes up as
// down.
constexpr int THREADS = 8;

using ConcurrentStoreTest = StoreTest;

// Calls body(t) for t from 0 to THREADS - 1, each on its own thread, and returns when the last has
// finished. The threads share one body, so whatever it captures by reference must bear use from
// several threads.
template <typename Body>
void RunThreads(Body body) {
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int t = 0; t < THREADS; ++t) {
        // t is copied because the loop goes on changing it; the rest is taken by reference and
        // outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // Start together, so that the calls really overlap.
            ready.fetch_add(1);
            while (ready.load() < THREADS) std::this_thread::yield();
            body(t);
        });
    }
    for (auto& thread : threads) thread.join();
}

TEST_P(ConcurrentStoreTest, PlaysLovesAndVotesFromManyThreadsAddUp) {
    // Has its own connections and memory, so the two stores can agree only through the database.
    auto second = Open();
    NewMidi midi;
    midi.bytes = "MThd piece";
    midi.name = "Piece";
    std::string hash = store_->AddMidi(midi).hash;
    for (int t = 0; t < THREADS; ++t) store_->CreateUser("user" + std::to_string(t), "pw", 0);

    constexpr int PLAYS = 20;
    std::atomic<int> stored{0};
    RunThreads([&](int t) {
        // Even threads use the first store as their own and odd ones the second, so both are busy
        // at once.
        ServiceStore& mine = t % 2 == 0 ? *store_ : *second;
        ServiceStore& other = t % 2 == 0 ? *second : *store_;
        std::string user = "user" + std::to_string(t);
        for (int i = 0; i < PLAYS; ++i) {
            TrialRecord record;
            record.userName = user;
            record.playId = "play-" + std::to_string(i);
            record.trial.score = 100 * t + i;
            record.grade = "B";
            record.passed = true;
            // The same play sent twice, once to each "process".
            if (mine.InsertTrial(hash, record)) stored.fetch_add(1);
            // The play id is the same, so of the two calls just one may report the play as stored.
            if (other.InsertTrial(hash, record)) stored.fetch_add(1);
            mine.SetLove(hash, user, i % 2 == 0);
            other.SetVote(hash, user, i % 2 == 0 ? 1 : -1);
        }
        // The loop ends at i = 19 with no love and a vote of -1, so the final state is set here: a
        // love from each user, and a vote up from the even threads and down from the odd ones.
        mine.SetLove(hash, user, true);
        other.SetVote(hash, user, t % 2 == 0 ? 1 : -1);
    });

    // 8 * 20 = 160 of the 320 calls.
    EXPECT_EQ(stored.load(), THREADS * PLAYS);
    MidiProto m = *store_->GetMidi(hash);
    EXPECT_EQ(m.trialCount, THREADS * PLAYS);
    EXPECT_EQ(m.bCount, THREADS * PLAYS);
    EXPECT_EQ(m.loveCount, THREADS);
    EXPECT_EQ(m.voteCount, THREADS);
    EXPECT_EQ(m.upCount, THREADS / 2);
    EXPECT_EQ(m.downCount, THREADS / 2);
    EXPECT_EQ(m.voteSum, 0);
    auto ranking = store_->Ranking(hash, 0);
    ASSERT_EQ(ranking.size(), static_cast<std::size_t>(THREADS));
    EXPECT_EQ(ranking.front().userName, "user" + std::to_string(THREADS - 1));
    // Thread 7 has the best score, 100 * 7 + 19 = 719; no other thread gets above 619.
    EXPECT_EQ(ranking.front().trial.score, 100 * (THREADS - 1) + PLAYS - 1);
}

TEST_P(ConcurrentStoreTest, OnceOnlyRulesHoldUnderRaces) {
    auto second = Open();
    std::atomic<int> accounts{0}, midis{0};
    RunThreads([&](int t) {
        ServiceStore& mine = t % 2 == 0 ? *store_ : *second;
        // The passwords differ, but the name alone decides, so one thread wins.
        if (mine.CreateUser("same name", "pw" + std::to_string(t), 0)) accounts.fetch_add(1);
        NewMidi midi;
        midi.bytes = "MThd same bytes";
        midi.name = "Same";
        midi.albumName = "Album";
        midi.songName = "Song";
        // Two persons named in either order, as author and composer.
        midi.authorName = t % 2 == 0 ? "P" : "Q";
        // Opposite orders make two calls wait for each other if the store locks persons in the
        // order given.
        midi.composerName = t % 2 == 0 ? "Q" : "P";
        if (mine.AddMidi(midi).added) midis.fetch_add(1);
        NewMidi own;
        own.bytes = "MThd own " + std::to_string(t);
        own.name = "Own";
        own.albumName = "Shared album";
        own.authorName = t % 2 == 0 ? "P" : "Q";
        own.composerName = t % 2 == 0 ? "Q" : "P";
        own.songName = "Shared song";
        // These bytes differ per thread, so each call must succeed even while the others create
        // the same album, song and persons.
        EXPECT_TRUE(mine.AddMidi(own).added);
    });
    EXPECT_EQ(accounts.load(), 1);
    EXPECT_EQ(midis.load(), 1);
    MidiBundleProto bundle = store_->Bundle();
    // One midi of the same bytes and 8 of the threads' own make 9. They share two albums, two
    // songs and the persons P and Q, which must not be doubled.
    EXPECT_EQ(bundle.midis.size(), static_cast<std::size_t>(THREADS + 1));
    EXPECT_EQ(bundle.albums.size(), 2u);
    EXPECT_EQ(bundle.persons.size(), 2u);
    EXPECT_EQ(bundle.songs.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Backends, ConcurrentStoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
