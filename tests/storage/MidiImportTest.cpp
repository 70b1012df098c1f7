/*
 * Checks how a MIDI file offered by the player is vetted and stored in the data folder. Small
 * helpers build a minimal MIDI file and wrap it in a RIFF container, so that a test can vary
 * either the name or the content while the other stays valid. Refusals are compared by their
 * message, and the folder is listed afterwards to see what was left in it. The last test goes
 * through ResourceStorage, where an imported file must also show up in the catalogue.
 */
#include "storage/MidiImport.h"

#include <gtest/gtest.h>

#include <cstring>

#include "StorageTestSupport.h"
#include "storage/ResourceStorage.h"

using namespace Lumavell::Storage;
using namespace Lumavell::Storage::Testing;
namespace fs = std::filesystem;

namespace {

std::vector<std::byte> Bytes(std::string_view text) {
    std::vector<std::byte> bytes(text.size());
    // The data pointer of an empty vector or view may be null, which memcpy must not be given even
    // for zero bytes.
    if (!text.empty()) std::memcpy(bytes.data(), text.data(), text.size());
    return bytes;
}

// Lowest byte first, as RIFF sizes are stored: 3 becomes the bytes 3, 0, 0, 0.
std::string LittleEndian(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// The explicit lengths 14 and 12 keep the NUL bytes, at which a plain literal would end. The
// header announces format 0, one track and 96 ticks per quarter note; the 4-byte track holds only
// its end marker. That makes 26 bytes.
const std::string SMF = std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14) + std::string("MTrk\0\0\0\4\0\xFF\x2F\0", 12);

// Extra chunks passed in front go in unchanged, so the caller supplies their size and padding. An
// odd data chunk gets a pad byte that counts in the outer size but not in the chunk's own.
std::string Riff(std::string_view data, std::string_view before = "") {
    std::string body = "RMID" + std::string(before) + "data" + LittleEndian(data.size()) + std::string(data);
    if (data.size() % 2) body.push_back('\0');
    return "RIFF" + LittleEndian(body.size()) + body;
}

// An accepted file gives an empty string, in which no expected reason can be found, so the check
// fails. Exceptions of another type pass through and fail the test too.
std::string RefusalOf(const fs::path& folder, std::string_view name, std::string_view content) {
    try {
        ImportMidiFile(folder, name, Bytes(content));
    } catch (const MidiImportError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(MidiImport, HostileNamesAndContentsAreRefusedWithAReason) {
    TempFolder dir;
    // A folder already holding the target name must be reported, not replaced.
    fs::create_directories(dir / "sub.mid");
    // The length 8 keeps the NUL inside that name. The bytes C2 85 are valid UTF-8 for the control
    // character U+0085, whereas FF can't occur in UTF-8 at all.
    const std::pair<std::string, const char*> names[] = {
        {"song.txt", "end in \".mid\""},
        {"song.mid.exe", "end in \".mid\""},
        {".mid", "starts with '.'"},
        {"", "no name"},
        {"../song.mid", "path separator"},
        {"a/b.mid", "path separator"},
        {"a\\b.mid", "path separator"},
        {"..mid", "\"..\""},
        {"x..mid", "\"..\""},
        {".hidden.mid", "starts with '.'"},
        {"bell\a.mid", "control characters"},
        {"line\nbreak.mid", "control characters"},
        {std::string("nul\0.mid", 8), "control characters"},
        {"c1\xC2\x85.mid", "control characters"},
        {"bad\xFF.mid", "UTF-8"},
        {std::string(300, 'a') + ".mid", "too long"},
        {"trailing .mid", "ends in a blank"},
        {"sub.mid", "folder"},
    };
    for (const auto& [name, reason] : names) {
        std::string refusal = RefusalOf(dir.path(), name, SMF);
        EXPECT_NE(refusal.find(reason), std::string::npos) << "name " << name << ": " << refusal;
        EXPECT_TRUE(refusal.starts_with("Cannot import \"")) << refusal;
        // What the player sees has no control character in it.
        EXPECT_EQ(std::count_if(refusal.begin(), refusal.end(), [](char c) { return c >= 0 && c < 0x20; }), 0);
    }
    // The wrapped piece is 46 bytes long, 20 of them before the data. Cut to 30, it has 10 of the
    // 26 announced bytes. The last entry announces about 2 GiB with nothing behind it.
    const std::pair<std::string, const char*> contents[] = {
        {"", "empty"},
        {"MThx", "not a MIDI file"},
        {"<html>", "not a MIDI file"},
        {"RIFF\4\0\0\0WAVE", "not a MIDI file"},
        {Riff("garbage"), "no Standard MIDI File"},
        {Riff(SMF).substr(0, 30), "no Standard MIDI File"},  // chunk longer than the file
        {"RIFF\xFF\xFF\xFF\xFFRMIDdata\xFF\xFF\xFF\x7F", "no Standard MIDI File"},
    };
    for (const auto& [content, reason] : contents) {
        std::string refusal = RefusalOf(dir.path(), "song.mid", content);
        EXPECT_NE(refusal.find(reason), std::string::npos) << refusal;
    }
    // Nothing refused left a file (or a temporary) behind.
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"sub.mid"});
}

TEST(MidiImport, StoresStandardAndRiffMidiUnderAPlainName) {
    TempFolder dir;
    EXPECT_EQ(ImportMidiFile(dir.path(), "Étude №1.mid", Bytes(SMF)), dir / "Étude №1.mid");
    EXPECT_EQ(GetFile(dir / "Étude №1.mid"), SMF);
    // The embedded file of a RIFF MIDI, past another chunk.
    EXPECT_EQ(
        ImportMidiFile(dir.path(), "riff.mid", Bytes(Riff(SMF, "LIST" + LittleEndian(3) + std::string("abc\0", 4)))),
        dir / "riff.mid");
    // The LIST chunk announces 3 bytes but takes up 4 with its padding; a reader that ignores the
    // pad byte would miss the data chunk.
    EXPECT_EQ(GetFile(dir / "riff.mid"), SMF);
    // Any case of the extension; the copy ends in ".mid" so the catalogue lists it.
    EXPECT_EQ(ImportMidiFile(dir.path(), "LOUD.MID", Bytes(SMF)), dir / "LOUD.mid");
    // A second import of the same name replaces the first.
    ImportMidiFile(dir.path(), "riff.mid", Bytes(SMF + "more"));
    // Bytes after the last track are stored unchanged.
    EXPECT_EQ(GetFile(dir / "riff.mid"), SMF + "more");
    EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"LOUD.mid", "riff.mid", "Étude №1.mid"}));
}

TEST(MidiImport, FromAFileAndIntoTheCatalogue) {
    TempFolder data, elsewhere;
    PutFile(elsewhere / "piece.mid", SMF);
    CatalogueEnvironment env;
    env.dataDirectory = data.path();
    ResourceStorage catalogue(env);
    // Loaded before either import, so the pieces found below cannot come from this first load.
    catalogue.LoadMidis();

    fs::path stored = ImportMidiFile(data.path(), elsewhere / "piece.mid");
    EXPECT_EQ(stored, data / "piece.mid");
    // A source that can't be read is reported with the same exception type as a refused name.
    EXPECT_THROW(ImportMidiFile(data.path(), elsewhere / "missing.mid"), MidiImportError);

    std::vector<std::byte> bytes = Bytes(SMF);
    fs::path second = catalogue.ImportMidiFile("second.mid", bytes);
    MidiPtr midi = catalogue.QueryMidiById(second.string());
    ASSERT_NE(midi, nullptr);
    EXPECT_EQ(midi->songId, catalogue.LocalMidiSourceSongId());
    // The first piece was stored without telling the catalogue, yet both are counted after the
    // second import, with no explicit reload.
    EXPECT_EQ(catalogue.QueryMidisBySongId(catalogue.LocalMidiSourceSongId()).size(), 2u);
    auto read = catalogue.ReadMidiBytes(*midi);
    EXPECT_EQ(std::string(read.begin(), read.end()), SMF);
    EXPECT_THROW(catalogue.ImportMidiFile("second.txt", bytes), MidiImportError);
}
