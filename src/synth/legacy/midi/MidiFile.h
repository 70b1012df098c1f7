#pragma once
// The legacy Standard MIDI File: events in three sorted lists (channel,
// system exclusive, meta), with every tick divided by their common factor.

#include <cstdint>
#include <string>
#include <vector>

#include "synth/legacy/midi/ByteStream.h"
#include "synth/legacy/midi/MidiEvents.h"

namespace Dozud {

enum class MidiFileFormat : std::int16_t { SingleTrack = 0, MultiTrack = 1, MultiSong = 2 };

class MidiFile {
public:
    struct Chunk {
        std::string Id;
        std::uint32_t Length = 0;
        std::vector<std::uint8_t> Bytes;
        IO::ByteStream GetStream() const { return IO::ByteStream(Bytes); }
    };

    // Reads a whole file; throws FileFormatException, or std::runtime_error /
    // std::out_of_range ("end of file") for a cut-off file.
    explicit MidiFile(IO::ByteStream& stream);

    void Analyze();
    double CalcLengthInSeconds();
    // The same length without storing it.
    double LengthInSecondsNow() const;
    static int Gcd(int a, int b);
    std::string ToString() const;

    MidiFileFormat Format = MidiFileFormat::SingleTrack;
    int NumberOfTracks = 0;
    int TicksPerBeat = 0;
    int Length = 0;
    std::vector<MidiEvent> MidiEvents;
    std::vector<SysExEvent> SysExEvents;
    std::vector<MetaEvent> MetaEvents;
    double LengthInSeconds = 0;
    std::vector<int> Tracks;
    std::vector<int> Channels;

private:
    static Chunk ReadChunk(IO::ByteStream& stream);
    void ReadTrack(int track, const Chunk& chunk);
    void Sort();
    void Rebase();
    void Trim();
};

}  // namespace Dozud
