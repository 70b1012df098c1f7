#include "storage/CatalogueSearch.h"

#include <algorithm>
#include <functional>

#include "toolkit/Utf8.h"

namespace Lumavell::Storage {

namespace {

char32_t FoldCodePoint(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0x20 || c == 0x7F) return ' ';
    if (c < 0xC0) return c;
    if (c <= 0xDE && c != 0xD7) return c + 32;  // Latin-1 capitals, not the multiplication sign
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs capitals and small letters, shifted by one
        // between U+0138 and U+0148 and after U+0178.
        if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
        if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
        if (c == 0x178) return 0xFF;
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
    if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

}  // namespace

std::string FoldForSearch(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(FoldCodePoint(byte)));
            ++i;
            continue;
        }
        std::size_t start = i;
        char32_t c = Systemf::DecodeUtf8At(text, i);
        if (i == start + 1 && c == 0xFFFD) {
            out.push_back(text[start]);  // a malformed byte matches only itself
            continue;
        }
        Systemf::AppendUtf8(out, FoldCodePoint(c));
    }
    return out;
}

void CatalogueSearch::Names::Add(const std::optional<std::string>& name) {
    starts.push_back(static_cast<std::uint32_t>(text.size()));
    if (name) {
        std::string folded = FoldForSearch(*name);
        std::replace(folded.begin(), folded.end(), '\n', ' ');
        text += folded;
    }
    text.push_back('\n');
}

void CatalogueSearch::Names::Match(const std::vector<std::string>& words, std::vector<std::uint32_t>& out) const {
    // Scan the whole text for the longest word, then check the others only
    // inside the names it hit.
    const std::string& first = *std::max_element(
        words.begin(), words.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    std::boyer_moore_horspool_searcher searcher(first.begin(), first.end());
    auto at = text.begin();
    while (true) {
        auto hit = std::search(at, text.end(), searcher);
        if (hit == text.end()) break;
        auto offset = static_cast<std::uint32_t>(hit - text.begin());
        auto next = std::upper_bound(starts.begin(), starts.end(), offset);
        auto index = static_cast<std::uint32_t>(next - starts.begin() - 1);
        std::size_t end = next == starts.end() ? text.size() : *next;
        std::string_view name(text.data() + starts[index], end - starts[index]);
        bool all = std::all_of(words.begin(), words.end(),
                               [&](const std::string& w) { return name.find(w) != std::string_view::npos; });
        if (all) out.push_back(index);
        at = text.begin() + static_cast<std::ptrdiff_t>(end);
    }
}

void CatalogueSearch::Build(const std::vector<std::shared_ptr<const Protos::Api::AlbumProto>>& albums,
                            const std::vector<std::shared_ptr<const Protos::Api::SongProto>>& songs,
                            const std::vector<std::shared_ptr<const Protos::Api::MidiProto>>& midis) {
    albumNames_ = {};
    songNames_ = {};
    midiNames_ = {};
    albums_ = albums;
    songs_ = songs;
    midis_ = midis;
    for (const auto& album : albums) albumNames_.Add(album->name);
    for (const auto& song : songs) songNames_.Add(song->name);
    for (const auto& midi : midis) midiNames_.Add(midi->name);
}

CatalogueSearchResult CatalogueSearch::Find(std::string_view query) const {
    std::vector<std::string> words;
    std::string folded = FoldForSearch(query);
    for (std::size_t i = 0; i < folded.size();) {
        std::size_t start = folded.find_first_not_of(' ', i);
        if (start == std::string::npos) break;
        std::size_t end = std::min(folded.find(' ', start), folded.size());
        words.emplace_back(folded, start, end - start);
        i = end;
    }
    CatalogueSearchResult result;
    if (words.empty()) return result;
    std::vector<std::uint32_t> hits;
    auto collect = [&](const Names& names, const auto& records, auto& out) {
        hits.clear();
        names.Match(words, hits);
        out.reserve(hits.size());
        for (std::uint32_t i : hits) out.push_back(records[i]);
    };
    collect(albumNames_, albums_, result.albums);
    collect(songNames_, songs_, result.songs);
    collect(midiNames_, midis_, result.midis);
    return result;
}

}  // namespace Lumavell::Storage
