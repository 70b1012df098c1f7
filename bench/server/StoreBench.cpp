// The service's store on SQLite and on PostgreSQL: plays stored per second
// (one thread and eight), search on a catalogue of 100 000 MIDIs, a MIDI's
// record, a ranking of 1000 players, and reads from eight threads with a pool
// of one connection against the default pool.

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include "PostgresCluster.h"
#include "server/store/PasswordHash.h"
#include "server/store/PostgresConnection.h"
#include "server/store/ServiceStore.h"

using namespace Lumavell::Server;

namespace {

// Times a ServiceStore on two back ends, and one password hash besides. The search, record and
// ranking cases read one catalogue per back end, built by the first call that needs it and kept
// for the process. The insert and pool cases keep stores of their own, so their work never touches
// that catalogue. A back end without a database leaves a Fixture with no store, which a case
// reports as skipped. main registers the cases, runs them and deletes the SQLite files last.
constexpr int CATALOGUE = 100'000;
constexpr int PLAYERS = 1'000;

// A MIDI's name draws two of these 32 words, so a given word is in about 2/32 = 1/16 of the names.
const char* const WORDS[] = {"moon",   "river",  "night",   "waltz",   "snow",   "fire",   "dream",  "star",
                             "light",  "rain",   "sea",     "wind",    "song",   "dance",  "heart",  "sky",
                             "gold",   "blue",   "red",     "green",   "silver", "shadow", "spring", "summer",
                             "autumn", "winter", "morning", "evening", "garden", "forest", "city",   "road"};
constexpr int WORD_COUNT = sizeof WORDS / sizeof WORDS[0];

// store stays null when where is empty, and the cases that may run on PostgreSQL test for that
// first.
struct Fixture {
    std::string where;
    std::unique_ptr<ServiceStore> store;
    std::string rankedHash;
};

// An empty result means that no PostgreSQL cluster could be had; the reason in why is dropped. For
// SQLite, tag keeps the fixtures' files apart.
std::string Where(bool postgres, const std::string& tag) {
    if (postgres) {
        std::string why;
        auto* cluster = Testing::PostgresCluster::Shared(why);
        if (cluster == nullptr) return {};
        return cluster->NewDatabase();
    }
    auto path = std::filesystem::temp_directory_path() / ("lumavell-store-bench-" + tag + ".db");
    // SQLite keeps its write-ahead log and shared index beside the database, so all three go, or a
    // new database would start next to an old log. A missing file is no error here; a failed
    // removal throws.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    return path.string();
}

StoreOptions Options(int connections = 16) {
    StoreOptions options;
    // scrypt's N is 2^8 = 256 here against 2^15 by default, 128 times less, so that creating 1000
    // accounts does not dominate the set-up.
    options.scryptLogN = 8;
    options.maxConnections = connections;
    return options;
}

// A catalogue of 100 000 MIDIs named from a few words (each word is in about
// one name of sixteen, as artist, album or song name), and one MIDI with a
// play of each of 1000 players.
Fixture& Catalogue(bool postgres) {
    static std::mutex mutex;
    static std::map<bool, Fixture> fixtures;
    // Held through the whole build, so a second caller waits for a finished catalogue. The
    // returned reference stays good after unlocking, as std::map never moves its elements.
    std::lock_guard lock(mutex);
    auto found = fixtures.find(postgres);
    if (found != fixtures.end()) return found->second;
    // The entry is made before the database is opened, so a missing back end is remembered too and
    // later calls get the storeless Fixture at once.
    Fixture& f = fixtures[postgres];
    f.where = Where(postgres, "catalogue");
    if (f.where.empty()) return f;
    f.store = OpenServiceStore(f.where, Options());
    // Seeded anew for each back end, so both hold the same catalogue and plays.
    std::mt19937 random(7);
    for (int i = 0; i < CATALOGUE; ++i) {
        NewMidi midi;
        midi.bytes = "MThd " + std::to_string(i);
        midi.name = std::string(WORDS[random() % WORD_COUNT]) + " " + WORDS[random() % WORD_COUNT] + " " +
                    std::to_string(i);
        // 500 artists over 100 000 MIDIs make about 200 MIDIs for each, so about 200 carry the
        // "artist123" of the RareWord query.
        midi.artistName = "artist" + std::to_string(random() % 500);
        midi.albumName = std::string("album ") + WORDS[random() % WORD_COUNT] + std::to_string(random() % 100);
        midi.songName = std::string(WORDS[random() % WORD_COUNT]) + " song";
        midi.uploadedAt = 1'000'000 + i;
        std::string hash = f.store->AddMidi(midi).hash;
        if (i == 0) f.rankedHash = hash;
    }
    for (int p = 0; p < PLAYERS; ++p) {
        std::string name = "player" + std::to_string(p);
        f.store->CreateUser(name, "pw", 0);
        for (int k = 0; k < 3; ++k) {
            TrialRecord record;
            record.userName = name;
            record.trial.score = static_cast<int>(random() % 1'000'000);
            record.grade = "A";
            record.passed = true;
            f.store->InsertTrial(f.rankedHash, record);
        }
    }
    // Statistics as a running server has them once autovacuum has been by.
    if (postgres) PostgresConnection(f.where).ExecuteScript("VACUUM ANALYZE");
    return f;
}

void Search(benchmark::State& state, bool postgres, std::string query, int page) {
    Fixture& f = Catalogue(postgres);
    if (!f.store) return state.SkipWithError("PostgreSQL is not installed");
    std::size_t found = 0;
    for (auto _ : state) {
        auto midis = f.store->SearchMidis(query, page);
        found = midis.size();
        benchmark::DoNotOptimize(midis);
    }
    // The size of the last page returned, not the number of MIDIs that match.
    state.counters["found"] = static_cast<double>(found);
}

void GetMidi(benchmark::State& state, bool postgres) {
    Fixture& f = Catalogue(postgres);
    if (!f.store) return state.SkipWithError("PostgreSQL is not installed");
    for (auto _ : state) benchmark::DoNotOptimize(f.store->GetMidi(f.rankedHash));
}

void Ranking(benchmark::State& state, bool postgres) {
    Fixture& f = Catalogue(postgres);
    if (!f.store) return state.SkipWithError("PostgreSQL is not installed");
    for (auto _ : state) benchmark::DoNotOptimize(f.store->Ranking(f.rankedHash, 0));
}

// Plays stored, each with its own play id, by state.threads() threads at once.
void InsertTrial(benchmark::State& state, bool postgres) {
    static std::mutex mutex;
    static std::map<bool, Fixture> fixtures;
    // Never reset, so play ids stay unique when the library calls this function again to find its
    // iteration count, and from the one-thread run to the eight-thread one.
    static std::atomic<int> next{0};
    Fixture* f;
    {
        // The library calls this function once in each thread; the first to get the lock builds
        // the store and the rest find it made.
        std::lock_guard lock(mutex);
        f = &fixtures[postgres];
        if (!f->store && f->where.empty()) {
            f->where = Where(postgres, "trials");
            if (!f->where.empty()) {
                f->store = OpenServiceStore(f->where, Options());
                NewMidi midi;
                midi.bytes = "MThd trials";
                f->rankedHash = f->store->AddMidi(midi).hash;
                // One account per thread index, since record.userName is taken from it: more than
                // 64 threads would need more accounts here.
                for (int t = 0; t < 64; ++t) f->store->CreateUser("t" + std::to_string(t), "pw", 0);
            }
        }
    }
    if (!f->store) return state.SkipWithError("PostgreSQL is not installed");
    TrialRecord record;
    record.userName = "t" + std::to_string(state.thread_index());
    record.grade = "B";
    for (auto _ : state) {
        record.playId = std::to_string(next.fetch_add(1));
        // A separate read of the counter: with eight threads it may already have moved on, which
        // only changes the score, in 0 to 999.
        record.trial.score = static_cast<int>(next.load() % 1000);
        if (!f->store->InsertTrial(f->rankedHash, record)) state.SkipWithError("a play was not stored");
    }
    state.SetItemsProcessed(state.iterations());
}

// Reads of a MIDI's record by eight threads through a pool of `connections`.
void PooledReads(benchmark::State& state, int connections) {
    static std::mutex mutex;
    static std::map<int, Fixture> fixtures;
    Fixture* f;
    {
        std::lock_guard lock(mutex);
        f = &fixtures[connections];
        if (!f->store) {
            f->where = Where(false, "pool" + std::to_string(connections));
            f->store = OpenServiceStore(f->where, Options(connections));
            NewMidi midi;
            midi.bytes = "MThd pool";
            midi.albumName = "album";
            midi.songName = "song";
            f->rankedHash = f->store->AddMidi(midi).hash;
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(f->store->GetMidi(f->rankedHash));
    state.SetItemsProcessed(state.iterations());
}

// One account's password hash at the service's default cost (2^15).
void HashDefaultCost(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(HashPassword("correct horse battery", StoreOptions{}.scryptLogN));
}

void Register() {
    benchmark::RegisterBenchmark("HashPassword/DefaultCost", HashDefaultCost)->Unit(benchmark::kMillisecond);
    for (bool postgres : {false, true}) {
        std::string backend = postgres ? "Postgres" : "Sqlite";
        struct Query {
            const char* label;
            const char* text;
            int page;
        };
        for (Query q :
             {Query{"FirstPageOfAll", "", 0}, Query{"Page100OfAll", "", 100}, Query{"CommonWord", "moon", 0},
              Query{"CommonWordPage50", "moon", 50}, Query{"Prefix", "mo", 0}, Query{"TwoWords", "moon river", 0},
              Query{"RareWord", "artist123", 0}, Query{"NoMatch", "zzzz", 0}}) {
            // Captured by value, because the closures run after Register has returned and its loop
            // variables are gone; the pointers in q stay valid as they point to string literals.
            benchmark::RegisterBenchmark(("Search/" + backend + "/" + q.label).c_str(), [=](benchmark::State& s) {
                Search(s, postgres, q.text, q.page);
            })->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark(("GetMidi/" + backend).c_str(), [=](benchmark::State& s) {
            GetMidi(s, postgres);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Ranking1000Players/" + backend).c_str(), [=](benchmark::State& s) {
            Ranking(s, postgres);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("InsertTrial/" + backend).c_str(),
                                     [=](benchmark::State& s) { InsertTrial(s, postgres); })
            ->Unit(benchmark::kMicrosecond)
            ->Threads(1)
            ->Threads(8)
            ->UseRealTime();
    }
    for (int connections : {1, 16}) {
        benchmark::RegisterBenchmark(("PooledReads/Sqlite/Connections" + std::to_string(connections)).c_str(),
                                     [=](benchmark::State& s) { PooledReads(s, connections); })
            ->Unit(benchmark::kMicrosecond)
            ->Threads(8)
            ->UseRealTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The SQLite files (the PostgreSQL cluster goes by itself).
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
        // The prefix must be the one Where uses; it takes in the -wal and -shm files as well.
        if (entry.path().filename().string().starts_with("lumavell-store-bench-")) {
            std::error_code ignored;
            // The stores are static and still open here, so a system may refuse the removal; the
            // error_code form keeps that from throwing.
            std::filesystem::remove(entry.path(), ignored);
        }
    }
    return 0;
}
