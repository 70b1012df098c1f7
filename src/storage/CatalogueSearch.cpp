/*
 * Searches the names of albums, songs and MIDIs for all words of a query, ignoring case. Build
 * folds every name into one long text per kind, with a bit signature for each name. Find folds the
 * query in the same way, rejects most non-matching names by signature where it can, and confirms
 * the rest by substring search. Hits are positions in the record lists, so each result holds on to
 * the index it was made from and stays usable after a later Build.
 */
#include "storage/CatalogueSearch.h"

#include <algorithm>
#include <optional>

#include "storage/ParallelFor.h"
#include "toolkit/Utf8.h"

namespace Lumavell::Storage {

namespace {

// Maps one character to one character and leaves accents alone, so "É" matches "é" but not "e".
// The case pairs handled here take equally many bytes in UTF-8.
char32_t FoldCodePoint(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    // Tabs and line breaks become spaces and so separate words in a query.
    if (c < 0x20 || c == 0x7F) return ' ';
    if (c < 0xC0) return c;
    if (c <= 0xDE && c != 0xD7) return c + 32;  // Latin-1 capitals, not the multiplication sign
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs capitals and small letters, shifted by one
        // between U+0138 and U+0148 and after U+0178.
        if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
        // Here the odd code is the capital: U+0179 becomes U+017A.
        if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
        if (c == 0x178) return 0xFF;
        // These have no partner next to them in the block, so the parity rule below would turn
        // them into unrelated letters.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        // In the rest of the block the even code is the capital: U+0100 becomes U+0101.
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
    if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic
    // This row of capitals lies 80 below its small letters: U+0401 becomes U+0451.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

}  // namespace

namespace {

void AppendFolded(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(FoldCodePoint(byte)));
            ++i;
            continue;
        }
        std::size_t start = i;
        char32_t c = Systemf::DecodeUtf8At(text, i);
        // The decoder has moved i past what it read. A genuine U+FFFD takes three bytes, so a step
        // of one byte tells a malformed byte from it.
        if (i == start + 1 && c == 0xFFFD) {
            out.push_back(text[start]);  // a malformed byte matches only itself
            continue;
        }
        Systemf::AppendUtf8(out, FoldCodePoint(c));
    }
}

// Which bytes a folded text holds: one bit for each letter and digit, the
// other bytes share the rest; and a 64-bit filter of its byte pairs. A name
// can hold a word only if it has every bit of the word's signature.
struct Signature {
    // The 64 bits divide into 26 for letters, 10 for digits and 28 shared by all other bytes.
    // Sharing a bit can only let a name through to the substring search, never hide a match.
    std::uint64_t bytes = 0;
    std::uint64_t pairs = 0;

    static std::uint64_t ByteBit(unsigned char c) {
        if (c >= 'a' && c <= 'z') return std::uint64_t{1} << (c - 'a');
        if (c >= '0' && c <= '9') return std::uint64_t{1} << (26 + c - '0');
        return std::uint64_t{1} << (36 + c % 28);
    }
    static std::uint64_t PairBit(unsigned char a, unsigned char b) {
        // The two factors differ so that order counts: "ab" sets bit 45 and "ba" sets bit 5.
        return std::uint64_t{1} << ((a * 31u + b * 7u) % 64u);
    }
    static Signature Of(std::string_view text) {
        Signature s;
        for (std::size_t i = 0; i < text.size(); ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            s.bytes |= ByteBit(c);
            if (i + 1 < text.size()) s.pairs |= PairBit(c, static_cast<unsigned char>(text[i + 1]));
        }
        return s;
    }
    bool Covers(const Signature& word) const {
        return (bytes & word.bytes) == word.bytes && (pairs & word.pairs) == word.pairs;
    }
    Signature& operator|=(const Signature& o) {
        bytes |= o.bytes;
        pairs |= o.pairs;
        return *this;
    }
};

// The folded names of one kind, one after another, and where each starts.
struct Names {
    std::string text;
    // Holds one entry more than there are names: name i runs from starts[i] to starts[i + 1]. The
    // offsets are 32 bits wide, which bounds the total length of the text.
    std::vector<std::uint32_t> starts{0};
    std::vector<Signature> signatures;

    void Add(const std::optional<std::string>& name) {
        std::size_t start = text.size();
        // A record without a name still gets an empty entry, so that positions here keep matching
        // positions in the record list.
        if (name) AppendFolded(text, *name);
        signatures.push_back(Signature::Of(std::string_view(text).substr(start)));
        starts.push_back(static_cast<std::uint32_t>(text.size()));
    }
    std::string_view Name(std::uint32_t i) const {
        return std::string_view(text).substr(starts[i], starts[i + 1] - starts[i]);
    }
    // The words must be folded already, and `all` must be the union of their signatures. An empty
    // word list would match every name, so Find returns before it gets here.
    bool Matches(std::uint32_t i, const Signature& all, const std::vector<std::string>& words) const {
        if (!signatures[i].Covers(all)) return false;
        std::string_view name = Name(i);
        for (const std::string& w : words) {
            if (name.find(w) == std::string_view::npos) return false;
        }
        return true;
    }
};

std::vector<std::string> WordsOf(std::string_view folded) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < folded.size();) {
        std::size_t start = folded.find_first_not_of(' ', i);
        if (start == std::string_view::npos) break;
        // The last word has no space after it, so its end is clamped to the length of the text.
        std::size_t end = std::min(folded.find(' ', start), folded.size());
        words.emplace_back(folded.substr(start, end - start));
        i = end;
    }
    return words;
}

}  // namespace

// Entry i of a record list and entry i of the matching Names belong together. Find relies on this,
// and so do the results when they turn hits back into records.
struct CatalogueSearchIndex {
    std::vector<AlbumPtr> albums;
    std::vector<SongPtr> songs;
    std::vector<MidiPtr> midis;
    Names albumNames, songNames, midiNames;
};

std::string FoldForSearch(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendFolded(out, text);
    return out;
}

// A position past the last hit throws std::out_of_range.
const AlbumPtr& CatalogueSearchResult::Album(std::size_t i) const { return index_->albums[albumHits_.at(i)]; }
const SongPtr& CatalogueSearchResult::Song(std::size_t i) const { return index_->songs[songHits_.at(i)]; }
const MidiPtr& CatalogueSearchResult::Midi(std::size_t i) const { return index_->midis[midiHits_.at(i)]; }

namespace {
template <class Ptr>
std::vector<Ptr> Pick(const std::vector<Ptr>& records, const std::vector<std::uint32_t>& hits) {
    std::vector<Ptr> out;
    out.reserve(hits.size());
    for (std::uint32_t i : hits) out.push_back(records[i]);
    return out;
}
}  // namespace

// A result that was never filled by a search has no index and gives an empty list.
std::vector<AlbumPtr> CatalogueSearchResult::Albums() const {
    return index_ ? Pick(index_->albums, albumHits_) : std::vector<AlbumPtr>{};
}
std::vector<SongPtr> CatalogueSearchResult::Songs() const {
    return index_ ? Pick(index_->songs, songHits_) : std::vector<SongPtr>{};
}
std::vector<MidiPtr> CatalogueSearchResult::Midis() const {
    return index_ ? Pick(index_->midis, midiHits_) : std::vector<MidiPtr>{};
}

// Starts with an empty index instead of none, so a search before the first Build simply finds
// nothing.
CatalogueSearch::CatalogueSearch() : index_(std::make_shared<CatalogueSearchIndex>()) {}

void CatalogueSearch::Build(std::vector<AlbumPtr> albums, std::vector<SongPtr> songs, std::vector<MidiPtr> midis) {
    auto index = std::make_shared<CatalogueSearchIndex>();
    // Folding is the costly part: chunks are folded apart (on a few threads
    // for a large catalogue), then joined in order.
    auto fill = [](Names& names, const auto& records) {
        constexpr std::size_t CHUNK = 4096;
        // Rounds up: 10000 records make 3 chunks, the last one holding 1808. Each task writes to
        // its own chunk only and therefore needs no lock.
        std::vector<Names> chunks((records.size() + CHUNK - 1) / CHUNK);
        ForEachInParallel(
            chunks.size(),
            [&](std::size_t c) {
                std::size_t end = std::min(records.size(), (c + 1) * CHUNK);
                chunks[c].signatures.reserve(CHUNK);
                chunks[c].starts.reserve(CHUNK + 1);
                // The record pointers are dereferenced without a check and must not be null.
                for (std::size_t i = c * CHUNK; i < end; ++i) chunks[c].Add(records[i]->name);
            },
            1);
        std::size_t bytes = 0;
        for (const Names& chunk : chunks) bytes += chunk.text.size();
        names.text.reserve(bytes);
        names.signatures.reserve(records.size());
        names.starts.reserve(records.size() + 1);
        for (const Names& chunk : chunks) {
            const auto offset = static_cast<std::uint32_t>(names.text.size());
            names.text += chunk.text;
            names.signatures.insert(names.signatures.end(), chunk.signatures.begin(), chunk.signatures.end());
            // Skips the leading 0 of each chunk, since the end of the previous chunk already marks
            // that place. If the first chunk has 10 bytes and the next has starts 0 and 3, only 13
            // is added.
            for (std::size_t i = 1; i < chunk.starts.size(); ++i) names.starts.push_back(offset + chunk.starts[i]);
        }
    };
    fill(index->albumNames, albums);
    fill(index->songNames, songs);
    fill(index->midiNames, midis);
    // Moved only now, because the folding above reads the names from these lists.
    index->albums = std::move(albums);
    index->songs = std::move(songs);
    index->midis = std::move(midis);
    // The new index takes over once it is complete. If building throws earlier, the old one stays
    // in use.
    index_ = std::move(index);
}

// Passing the previous result narrows a search while the user types: only its hits are tested when
// the new query begins with the old one. It must come from the same index, as positions mean
// nothing in another. A previous query without words is not used, because its empty hit lists do
// not mean that no name matches.
CatalogueSearchResult CatalogueSearch::Find(std::string_view query, const CatalogueSearchResult* previous) const {
    CatalogueSearchResult result;
    result.index_ = index_;
    result.query_ = FoldForSearch(query);
    std::vector<std::string> words = WordsOf(result.query_);
    if (words.empty()) return result;
    Signature all;
    // Signatures are taken word by word and not from the whole query, whose byte pairs across the
    // spaces would reject "sun moon" for the query "moon sun".
    for (const std::string& w : words) all |= Signature::Of(w);

    // Every name that holds the longer query holds the shorter one too.
    bool refine = previous != nullptr && previous->index_ == index_ && !WordsOf(previous->query_).empty() &&
                  result.query_.starts_with(previous->query_);
    auto match = [&](const Names& names, const std::vector<std::uint32_t>* candidates,
                     std::vector<std::uint32_t>& out) {
        if (candidates != nullptr) {
            // Candidates are in ascending order, so the hits come out in the same order as from a
            // full scan.
            for (std::uint32_t i : *candidates) {
                if (names.Matches(i, all, words)) out.push_back(i);
            }
            return;
        }
        const auto count = static_cast<std::uint32_t>(names.signatures.size());
        for (std::uint32_t i = 0; i < count; ++i) {
            if (names.Matches(i, all, words)) out.push_back(i);
        }
    };
    match(index_->albumNames, refine ? &previous->albumHits_ : nullptr, result.albumHits_);
    match(index_->songNames, refine ? &previous->songHits_ : nullptr, result.songHits_);
    match(index_->midiNames, refine ? &previous->midiHits_ : nullptr, result.midiHits_);
    return result;
}

}  // namespace Lumavell::Storage
