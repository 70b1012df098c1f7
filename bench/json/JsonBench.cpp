// Parsing and writing a catalogue-like document (about 5 MB of albums, songs
// and MIDI records) and a number-heavy array, with our library and, in the
// same binary, with nlohmann::ordered_json and RapidJSON.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <nlohmann/json.hpp>

#include "storage/JsonContext.h"

namespace {

// Times parsing, freeing and writing of the same texts by three JSON libraries, then typed records
// and deeply nested lists with ours alone. Input picks one of two texts, each generated from a
// fixed seed on first use and kept until the program ends. TimeParse and TimeFree hold the shared
// loops and are given a function that parses into a tree. The record structs serve twice:
// Catalogue builds its text by writing them, and ReadRecords and WriteRecords convert that text to
// them and back.
struct MidiRecord {
    std::string id;
    std::string hash;
    std::string uploader;
    double bpm = 0;
    double difficulty = 0;
    int noteCount = 0;
    std::int64_t uploadTime = 0;
    std::vector<int> tracks;
    bool verified = false;
    JSONF_MEMBERS(MidiRecord, id, hash, uploader, bpm, difficulty, noteCount, uploadTime, tracks, verified)
};

struct SongRecord {
    std::string id;
    std::string title;
    std::string composer;
    double duration = 0;
    std::vector<std::string> tags;
    std::vector<MidiRecord> midis;
    JSONF_MEMBERS(SongRecord, id, title, composer, duration, tags, midis)
};

struct AlbumRecord {
    std::string id;
    std::string title;
    std::string artist;
    std::string coverUrl;
    int year = 0;
    std::vector<SongRecord> songs;
    JSONF_MEMBERS(AlbumRecord, id, title, artist, coverUrl, year, songs)
};

// Shared by all the code below. Catalogue and Numbers use it from function-local statics, which
// are first reached when a benchmark runs, after this object has been constructed.
const Jsonf::JsonContext json;

std::string Words(std::mt19937& random, int count) {
    // The quotes inside one entry make the writer escape them, and the accented and non-Latin
    // entries put multi-byte characters into the text.
    static const char* words[] = {"Nocturne", "in",      "E-flat", "major",  "Sonata", "Moonlight",
                                  "\"Live\"", "Étude",   "Op.",    "No.",    "Rondo",  "alla",
                                  "Turca",    "Prélude", "Fugue",  "Canon",  "Suite",  "Bergamasque",
                                  "Clair",    "de",      "Lune",   "夜想曲", "Waltz",  "Gymnopédie"};
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i) s += ' ';
        s += words[random() % (sizeof words / sizeof *words)];
    }
    return s;
}

std::string Hex(std::mt19937& random, int digits) {
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < digits; ++i) s += hex[random() % 16];
    return s;
}

const std::string& Catalogue() {
    static const std::string text = [] {
        std::mt19937 random(42);
        std::vector<AlbumRecord> albums;
        std::size_t approx = 0;
        for (int a = 0; approx < 5'000'000; ++a) {
            AlbumRecord album;
            album.id = "album-" + std::to_string(a);
            album.title = Words(random, 2 + random() % 4);
            album.artist = Words(random, 2);
            album.coverUrl = "https://cdn.example.org/covers/" + Hex(random, 24) + ".jpg";
            album.year = 1700 + static_cast<int>(random() % 320);
            // The number of songs, 4 to 13, is drawn in the loop's initialiser; in the condition
            // it would be drawn anew on each pass. The loops for tags, MIDI records and tracks do
            // the same.
            for (int s = 0, songs = 4 + random() % 10; s < songs; ++s) {
                SongRecord song;
                song.id = album.id + "-song-" + std::to_string(s);
                song.title = Words(random, 1 + random() % 6);
                song.composer = Words(random, 2);
                song.duration = static_cast<double>(random() % 600000) / 1000.0;
                for (int t = 0, tags = random() % 4; t < tags; ++t) song.tags.push_back(Words(random, 1));
                for (int m = 0, midis = 1 + random() % 3; m < midis; ++m) {
                    MidiRecord midi;
                    midi.id = Hex(random, 12);
                    midi.hash = Hex(random, 32);
                    midi.uploader = Words(random, 1);
                    // Steps of a tenth from 60 to 239.9: a draw of 605 gives 120.5.
                    midi.bpm = 60 + static_cast<double>(random() % 1800) / 10.0;
                    midi.difficulty = static_cast<double>(random() % 1000) / 100.0;
                    midi.noteCount = static_cast<int>(random() % 20000);
                    // Widened to 64 bits before multiplying, as 99 999 999 * 1000 does not fit in
                    // 32.
                    midi.uploadTime = 1600000000000LL + static_cast<std::int64_t>(random() % 100000000) * 1000;
                    for (int t = 0, tracks = 1 + random() % 12; t < tracks; ++t) midi.tracks.push_back(random() % 16);
                    midi.verified = random() % 2;
                    song.midis.push_back(std::move(midi));
                }
                album.songs.push_back(std::move(song));
            }
            // Each album is written here merely to learn its size, and once more with the whole
            // list at the end. The loop stops after the album that takes the sum to 5 000 000 or
            // beyond; the brackets and commas of the outer list are not in the sum.
            approx += json.Stringify(album).size();
            albums.push_back(std::move(album));
        }
        return json.Stringify(albums);
    }();
    return text;
}

const std::string& Numbers() {
    static const std::string text = [] {
        std::mt19937 random(7);
        std::string s = "[";
        for (int i = 0; i < 400000; ++i) {
            if (i) s += ',';
            switch (i % 4) {
                case 0: s += std::to_string(random() % 100000); break;                                // ticks
                // Stringify and not std::to_string, which would give each double six decimals. A
                // draw of 1234567 becomes 1234.567.
                case 1: s += json.Stringify(static_cast<double>(random() % 10000000) / 1000); break;  // seconds
                case 2: s += json.Stringify(-static_cast<double>(random() % 100000) / 100); break;    // offsets
                default: s += json.Stringify(static_cast<double>(random()) / 4294967296.0); break;    // ratios
            }
        }
        return s + "]";
    }();
    return text;
}

// Any value but 0 selects the numbers. The reference is to a static string, so callers may hold it
// for the whole run.
const std::string& Input(int which) { return which == 0 ? Catalogue() : Numbers(); }

// Parsing is timed without freeing the previous result, which each peer
// does in its own way; the Free rows time that part on its own.
template <class Tree, class ParseFn>
void TimeParse(benchmark::State& state, ParseFn parse) {
    const std::string& text = Input(static_cast<int>(state.range(0)));
    Tree tree;
    for (auto _ : state) {
        state.PauseTiming();
        tree = Tree();
        state.ResumeTiming();
        parse(tree, text);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <class Tree, class ParseFn>
void TimeFree(benchmark::State& state, ParseFn parse) {
    const std::string& text = Input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // A tree on the heap gives its destruction an exact moment: reset runs the destructor
        // inside the timed part, while the parse that fills the tree stays outside.
        auto tree = std::make_unique<Tree>();
        parse(*tree, text);
        state.ResumeTiming();
        tree.reset();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ParseWithOurs(Jsonf::Document& tree, const std::string& text) { tree = json.Parse(text); }
void ParseWithNlohmann(nlohmann::ordered_json& tree, const std::string& text) {
    tree = nlohmann::ordered_json::parse(text);
}
// RapidJSON reports a syntax error through a flag and does not throw, so the flag is checked here;
// without that, a parse that gave up early would count as a fast one.
void ParseWithRapid(rapidjson::Document& tree, const std::string& text) {
    tree.Parse(text.data(), text.size());
    if (tree.HasParseError()) std::abort();
}

void ParseOurs(benchmark::State& state) { TimeParse<Jsonf::Document>(state, ParseWithOurs); }
void ParseNlohmann(benchmark::State& state) { TimeParse<nlohmann::ordered_json>(state, ParseWithNlohmann); }
// Follows TimeParse in a loop of its own and puts a new Document in place for each pass. A
// Document owns the allocator its values live in, so a fresh one carries no memory over from the
// last parse.
void ParseRapid(benchmark::State& state) {
    const std::string& text = Input(static_cast<int>(state.range(0)));
    auto tree = std::make_unique<rapidjson::Document>();
    for (auto _ : state) {
        state.PauseTiming();
        tree = std::make_unique<rapidjson::Document>();
        state.ResumeTiming();
        ParseWithRapid(*tree, text);
        benchmark::DoNotOptimize(*tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
void FreeOurs(benchmark::State& state) { TimeFree<Jsonf::Document>(state, ParseWithOurs); }
void FreeNlohmann(benchmark::State& state) { TimeFree<nlohmann::ordered_json>(state, ParseWithNlohmann); }
void FreeRapid(benchmark::State& state) { TimeFree<rapidjson::Document>(state, ParseWithRapid); }

// Only writing is timed, the parse being done once before the loop. The returned string is also
// destroyed within the timed statement, as in WriteNlohmann.
void WriteOurs(benchmark::State& state) {
    const std::string& text = Input(static_cast<int>(state.range(0)));
    Jsonf::Document tree = json.Parse(text);
    for (auto _ : state) benchmark::DoNotOptimize(json.Stringify(tree));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void WriteNlohmann(benchmark::State& state) {
    const std::string& text = Input(static_cast<int>(state.range(0)));
    nlohmann::ordered_json tree = nlohmann::ordered_json::parse(text);
    for (auto _ : state) benchmark::DoNotOptimize(tree.dump());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void WriteRapid(benchmark::State& state) {
    const std::string& text = Input(static_cast<int>(state.range(0)));
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    for (auto _ : state) {
        // Made anew on each pass, so growing the output from empty and freeing it are timed here
        // too, as they are for the strings of the other two.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Typed records straight from and to text, as the stores use them.
void ReadRecords(benchmark::State& state) {
    const std::string& text = Catalogue();
    std::vector<AlbumRecord> albums;
    for (auto _ : state) {
        state.PauseTiming();
        // Drops the old records off the clock; otherwise the assignment below would free them as
        // part of the parse.
        albums = {};
        state.ResumeTiming();
        albums = json.Parse<std::vector<AlbumRecord>>(text);
        benchmark::DoNotOptimize(albums);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void WriteRecords(benchmark::State& state) {
    const std::string& text = Catalogue();
    auto albums = json.Parse<std::vector<AlbumRecord>>(text);
    for (auto _ : state) benchmark::DoNotOptimize(json.Stringify(albums));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Lists nested d deep, each long (1100 elements), around one string of d x 40
// KB: the text grows with d, and so must the time, linearly (a parser that
// looks ahead from every long list would take time in d squared).
void ParseNestedLongLists(benchmark::State& state) {
    const auto depth = static_cast<std::size_t>(state.range(0));
    std::string text;
    for (std::size_t d = 0; d < depth; ++d) {
        text += '[';
        // The comma after the last zero is followed by the next inner list or, at the innermost
        // level, by the string, so each list has 1101 elements.
        for (int i = 0; i < 1100; ++i) text += "0,";
    }
    text += '"' + std::string(depth * 40'000, 's') + '"' + std::string(depth, ']');
    for (auto _ : state) benchmark::DoNotOptimize(json.Parse(text));
    // The size is given in bytes, not depth. Each level adds 42 202 of them: 2201 for the bracket
    // and zeros, 40 000 of string and 1 to close. Depth 64 makes about 2.7 MB, 512 about 21.6 MB.
    state.SetComplexityN(static_cast<std::int64_t>(text.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

// Argument 0: the catalogue document; 1: the number array.
BENCHMARK(ParseOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseNlohmann)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseRapid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// A fixed count, because the library would otherwise go on until enough measured time had passed,
// and the parse before each free does not count towards that time.
BENCHMARK(FreeOurs)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(FreeNlohmann)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(FreeRapid)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteNlohmann)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteRapid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseNestedLongLists)
    ->RangeMultiplier(2)
    ->Range(64, 512)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteRecords)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
