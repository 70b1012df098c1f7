// The song catalogue at the size of a large on-line library: 100 000
// arrangements (2 000 albums of 10 songs with 5 arrangements each) stored as
// documents in a data folder, as the bundle and downloads leave them.
//
//   CatalogueBuild   start-up: LoadMidis reads every document and builds the
//                    lists, the indexes and the search text (target < 1 s)
//   SearchKeystroke  one keystroke of typing a query into the search box
//                    (target < 2 ms): each prefix of a few queries in turn
//   SearchFresh      a whole query at once, the worst single keystroke
//
// The folder is written once per run into $TMPDIR and removed at exit.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "storage/ResourceStorage.h"

namespace fs = std::filesystem;
using Lumavell::Storage::CatalogueEnvironment;
using Lumavell::Storage::ResourceStorage;

namespace {

constexpr int ALBUMS = 2000;
constexpr int SONGS_PER_ALBUM = 10;
constexpr int MIDIS_PER_SONG = 5;

const char* const WORDS[] = {"clair",  "lune",  "moon",  "night",   "river",  "dance",   "waltz",  "etude",
                             "sonata", "blue",  "green", "amazing", "grace",  "morning", "star",   "light",
                             "rain",   "piano", "song",  "dream",   "fire",   "winter",  "summer", "city",
                             "road",   "heart", "ocean", "wind",    "golden", "silver"};

std::string Words(std::mt19937& random, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += ' ';
        std::string word = WORDS[random() % std::size(WORDS)];
        if (i == 0) word[0] = static_cast<char>(word[0] - 32);
        text += word;
    }
    return text;
}

void Put(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << "\xEF\xBB\xBF" << text;
}

struct Library {
    Library() {
        std::string pattern = (fs::temp_directory_path() / "lumavell-catalogue-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        root = pattern;
        for (auto c : {"albums", "songs", "midis", "persons"}) fs::create_directories(root / "Db" / c);
        std::mt19937 random(1);
        char hash[33];
        int midi = 0;
        for (int a = 0; a < ALBUMS; ++a) {
            std::string album = "album" + std::to_string(a);
            Put(root / "Db/albums" / album,
                "{\"_id\":\"" + album + "\",\"name\":\"" + Words(random, 2) + "\",\"date\":\"20" +
                    std::to_string(10 + a % 10) + "-0" + std::to_string(1 + a % 9) + "-1" + std::to_string(a % 10) +
                    "T10:00:00.000Z\",\"coverUrl\":\"https://covers.example/" + album + ".jpg\"}");
            for (int s = 0; s < SONGS_PER_ALBUM; ++s) {
                std::string song = album + "-song" + std::to_string(s);
                Put(root / "Db/songs" / song, "{\"_id\":\"" + song + "\",\"albumId\":\"" + album +
                                                  "\",\"composerId\":\"person1\",\"name\":\"" + Words(random, 3) +
                                                  "\",\"track\":" + std::to_string(SONGS_PER_ALBUM - s) + "}");
                for (int m = 0; m < MIDIS_PER_SONG; ++m, ++midi) {
                    std::snprintf(hash, sizeof hash, "%032x", midi);
                    std::string id = "midi" + std::to_string(midi);
                    Put(root / "Db/midis" / id,
                        "{\"_id\":\"" + id + "\",\"uploaderId\":\"u1\",\"uploaderName\":\"Uploader\",\"name\":\"" +
                            Words(random, 4) + "\",\"desc\":\"An arrangement for piano and strings.\",\"hash\":\"" +
                            hash + "\",\"songId\":\"" + song +
                            "\",\"authorId\":\"person1\",\"status\":\"APPROVED\",\"trialCount\":120,"
                            "\"downloadCount\":40,\"loveCount\":7,\"avgScore\":812345.5,\"avgAccuracy\":0.9312}");
                }
            }
        }
        Put(root / "Db/persons/person1", "{\"_id\":\"person1\",\"name\":\"Somebody\"}");
    }
    ~Library() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    CatalogueEnvironment Env() const {
        CatalogueEnvironment env;
        env.dataDirectory = root;
        env.bundleId = "bench";
        return env;
    }
    fs::path root;
};

Library& SharedLibrary() {
    static Library library;
    return library;
}

void CatalogueBuild(benchmark::State& state) {
    Library& library = SharedLibrary();
    ResourceStorage catalogue(library.Env());
    for (auto _ : state) {
        catalogue.LoadMidis();
        benchmark::DoNotOptimize(catalogue.MidiProtoList().data());
    }
    state.counters["midis"] = static_cast<double>(catalogue.MidiProtoList().size());
}
BENCHMARK(CatalogueBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

const ResourceStorage& LoadedCatalogue() {
    static ResourceStorage* catalogue = [] {
        auto* c = new ResourceStorage(SharedLibrary().Env());
        c->LoadMidis();
        return c;
    }();
    return *catalogue;
}

const char* const TYPED[] = {"clair de la lune", "a", "silver rain xyz"};

// Typing: each keystroke refines the previous keystroke's result, as the
// search box does. Arg: which text of TYPED is typed.
void SearchKeystroke(benchmark::State& state) {
    const ResourceStorage& catalogue = LoadedCatalogue();
    const std::string typed = TYPED[state.range(0)];
    std::size_t keystrokes = 0, found = 0;
    for (auto _ : state) {
        Lumavell::Storage::CatalogueSearchResult result;
        for (std::size_t length = 1; length <= typed.size(); ++length) {
            result = catalogue.Search(std::string_view(typed).substr(0, length), &result);
            found += result.MidiCount() + result.SongCount() + result.AlbumCount();
            ++keystrokes;
        }
    }
    state.SetLabel(typed);
    state.counters["per_keystroke"] = benchmark::Counter(static_cast<double>(keystrokes),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["hits"] = static_cast<double>(found) / static_cast<double>(keystrokes);
}
BENCHMARK(SearchKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The worst keystroke: a whole query searched afresh (pasted, or the first
// letter), over all 122 000 names.
void SearchFresh(benchmark::State& state) {
    const ResourceStorage& catalogue = LoadedCatalogue();
    const std::string typed = TYPED[state.range(0)];
    std::size_t found = 0;
    for (auto _ : state) {
        auto result = catalogue.Search(typed);
        found += result.MidiCount() + result.SongCount() + result.AlbumCount();
    }
    state.SetLabel(typed);
    state.counters["hits"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(SearchFresh)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
