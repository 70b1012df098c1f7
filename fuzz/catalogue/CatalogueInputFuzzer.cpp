// What reaches the catalogue from outside: names and bytes of files to
// import, album dates, and names to search. The first byte picks the door.
//   0  an import name: an accepted name is a plain file name ending in ".mid"
//   1  import bytes: what is stored lies inside the input and starts with "MThd"
//   2  a date: parses or not, never reads outside the text
//   3  names and a query: every name is found by searching for itself

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/CatalogueDate.h"
#include "storage/CatalogueSearch.h"
#include "storage/MidiImport.h"

using namespace Lumavell::Storage;

namespace {

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void ImportName(std::string_view name) {
    std::string accepted;
    try {
        accepted = CheckImportFileName(name);
    } catch (const MidiImportError&) {
        return;
    }
    Check(accepted.ends_with(".mid") && accepted.size() > 4, "accepted a name without .mid");
    Check(accepted.find('/') == std::string::npos && accepted.find('\\') == std::string::npos, "separator");
    Check(accepted.find("..") == std::string::npos && !accepted.starts_with('.'), "dots");
    for (char c : accepted) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "control character");
}

void ImportBytes(std::span<const std::byte> bytes) {
    std::span<const std::byte> stored;
    try {
        stored = CheckImportContent("x.mid", bytes);
    } catch (const MidiImportError&) {
        return;
    }
    Check(stored.data() >= bytes.data() && stored.data() + stored.size() <= bytes.data() + bytes.size(), "outside");
    Check(stored.size() >= 4 && std::string_view(reinterpret_cast<const char*>(stored.data()), 4) == "MThd", "no MThd");
}

void Search(std::string_view text) {
    // Names separated by '|', the last piece is the query.
    std::vector<MidiPtr> midis;
    std::size_t start = 0;
    for (std::size_t bar; (bar = text.find('|', start)) != std::string_view::npos; start = bar + 1) {
        auto midi = std::make_shared<Lumavell::Storage::Protos::Api::MidiProto>();
        midi->name = std::string(text.substr(start, bar - start));
        midis.push_back(std::move(midi));
    }
    CatalogueSearch search;
    search.Build({}, {}, midis);
    CatalogueSearchResult previous = search.Find(text.substr(start));
    for (const MidiPtr& midi : midis) {
        CatalogueSearchResult hits = search.Find(*midi->name);
        bool hasWord = FoldForSearch(*midi->name).find_first_not_of(' ') != std::string::npos;
        bool found = false;
        for (std::size_t i = 0; i < hits.MidiCount(); ++i) found |= hits.Midi(i) == midi;
        Check(found == hasWord, "a name is not found by itself");
        CatalogueSearchResult refined = search.Find(std::string(text.substr(start)) + *midi->name, &previous);
        CatalogueSearchResult fresh = search.Find(std::string(text.substr(start)) + *midi->name);
        Check(refined.MidiCount() == fresh.MidiCount(), "refining differs from searching afresh");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0: ImportName(text); break;
        case 1: ImportBytes(std::as_bytes(std::span(data + 1, size - 1))); break;
        case 2: ParseCatalogueDate(text); break;
        default: Search(text.substr(0, 4096)); break;
    }
    return 0;
}
