#pragma once
// Import of a MIDI file of the player's own (opened with the game, dropped on
// its window, or given on the command line) into the data folder, where the
// catalogue lists it under "Local Midis".
//
//   std::filesystem::path stored = ImportMidiFile(dataDirectory, "Song.mid", bytes);
//
// Refused, with a MidiImportError whose text can be shown to the player as it
// is: a name that is not a plain file name ending in ".mid" (any case; the
// copy is stored with ".mid"), one with a path separator, "..", a leading
// '.', control characters or malformed UTF-8; content that is empty, larger
// than 64 MB, or neither a Standard MIDI File ("MThd") nor a RIFF MIDI file
// (whose embedded Standard MIDI File is what gets stored). The copy is
// written to a temporary file and renamed over any file of that name.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Lumavell::Storage {

class MidiImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t MAX_IMPORT_BYTES = std::size_t{64} << 20;

// The name the copy gets, or a MidiImportError.
std::string CheckImportFileName(std::string_view fileName);
// The Standard MIDI File bytes to store (the RIFF payload for a RIFF MIDI),
// or a MidiImportError naming the file.
std::span<const std::byte> CheckImportContent(std::string_view fileName, std::span<const std::byte> bytes);

// Returns the full path of the stored copy.
std::filesystem::path ImportMidiFile(const std::filesystem::path& dataDirectory, std::string_view fileName,
                                     std::span<const std::byte> bytes);
// Reads the file at `source` and imports it under its own file name.
std::filesystem::path ImportMidiFile(const std::filesystem::path& dataDirectory, const std::filesystem::path& source);

// The name as it may be shown: control characters and malformed bytes
// become U+FFFD, and a long name is shortened.
std::string DisplayFileName(std::string_view fileName);

}  // namespace Lumavell::Storage
