#pragma once
// A Standard MIDI File parsed once into per-track arrays of small event
// records. Events do not copy their data: dataLoc/dataLen point into `bytes`,
// which the file object keeps unchanged for its lifetime. Formats 0, 1 and 2
// are read alike.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "music/Bit.h"

namespace Dozud::V3 {

// Thrown for a file that cannot be read: the message names the problem and
// the byte offset. Callers that read files prefix the file name.
class MidiFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MidiEvent {
    std::int32_t track = 0;    // index of the track chunk it came from
    std::int32_t delta = 0;    // ticks since the previous event of the same track
    std::int32_t tick = 0;     // absolute tick from the start of the track
    std::int32_t dataLoc = 0;  // position in MidiFile::bytes of the first data byte
    std::int32_t dataLen = 0;  // number of data bytes
    std::uint8_t status = 0;   // 0x80-0xEF channel, 0xF0/0xF7 sysex, 0xFF meta, 0 stray data byte
    std::uint8_t type = 0;     // meta type (0x51 tempo, 0x2F end of track); 0 otherwise
    std::uint8_t b1 = 0;       // bytes[dataLoc] when dataLen >= 1
    std::uint8_t b2 = 0;       // bytes[dataLoc + 1] when dataLen >= 2

    MidiEvent() = default;
    // Copies b1 and b2 from bytes; throws std::out_of_range if they lie outside.
    MidiEvent(std::int32_t track, std::int32_t delta, std::int32_t tick, std::uint8_t status, std::uint8_t type,
              std::int32_t dataLoc, std::int32_t dataLen, std::span<const std::uint8_t> bytes)
        : track(track),
          delta(delta),
          tick(tick),
          dataLoc(dataLoc),
          dataLen(dataLen),
          status(status),
          type(type),
          b1(dataLen >= 1 ? bytes[Unsaf::detail::Check(bytes, dataLoc, 1)] : std::uint8_t{0}),
          b2(dataLen >= 2 ? bytes[Unsaf::detail::Check(bytes, dataLoc + 1, 1)] : std::uint8_t{0}) {}
};

class MidiFile {
public:
    // Parses the whole file; throws MidiFormatError (or std::out_of_range from
    // the byte readers) on malformed input. A stray system status byte
    // (0xF1-0xF6, 0xF8-0xFE) ends parsing with a logged warning: the events read
    // so far stay, unread tracks are empty and combinedTrack is still built.
    explicit MidiFile(std::vector<std::uint8_t> bytes);

    // Data bytes of a channel message: 2 for 0x80-0xBF and 0xE0-0xEF, 1 for
    // 0xC0-0xDF, 0 below 0x80 and from 0xF0 up.
    static int GetMidiEventLength(std::uint8_t status);

    std::int16_t format = 0;        // header format word as stored; never interpreted
    std::int16_t trackCount = 0;    // number of track chunks read
    std::int16_t ticksPerBeat = 0;  // ticks per quarter note, always > 0
    std::vector<std::uint8_t> bytes;
    std::vector<std::vector<MidiEvent>> tracks;  // per track, in file order
    std::vector<MidiEvent> combinedTrack;        // all tracks, by tick then track, file order kept for ties
    std::vector<std::int32_t> trackLengths;      // tracks[t].size()
    std::vector<std::int32_t> trackTicks;        // tick of each track's last event
    // Byte offset of the stray system status byte that ended parsing, or -1
    // when every track was read to its end.
    std::int32_t strayStatusOffset = -1;
};

}  // namespace Dozud::V3
