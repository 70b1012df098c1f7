#include "music/MidiFile.h"

#include <algorithm>
#include <limits>
#include <string>

#include "music/Bit.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Dozud::V3 {

using Systemf::Format;
using Unsaf::Bit;
using Unsaf::BitBe;

int MidiFile::GetMidiEventLength(std::uint8_t status) {
    if (status < 0x80 || status >= 0xF0) return 0;
    if (status >= 0xC0 && status <= 0xDF) return 1;
    return 2;
}

namespace {

std::string Hex(std::uint8_t b) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return std::string{'0', 'x', digits[b >> 4], digits[b & 0x0F]};
}

bool IdIs(std::span<const std::uint8_t> all, std::int32_t at, const char (&id)[5]) {
    return std::equal(id, id + 4, all.begin() + at);
}

// Four id bytes as text for a message: printable ASCII as it is, others in hex.
std::string Printable(std::span<const std::uint8_t> id) {
    std::string out;
    for (std::uint8_t b : id)
        out += b >= 0x20 && b < 0x7F && b != '"' && b != '\\' ? std::string(1, static_cast<char>(b))
                                                              : "\\x" + Hex(b).substr(2);
    return out;
}

// Where the track chunks are, when the file's "MTrk" chunks are enough for
// its track count: chunks of any other id are then skipped, as the file
// standard asks of readers (tools store their own chunks between the tracks).
// Empty when they are not enough, and the chunks after the header are read as
// tracks in order, whatever their ids.
std::vector<std::int32_t> TrackChunkStarts(std::span<const std::uint8_t> all, std::int32_t pos,
                                           std::int32_t trackCount) {
    const auto size = static_cast<std::int32_t>(all.size());
    std::vector<std::int32_t> starts;
    bool skipped = false;
    while (static_cast<std::int32_t>(starts.size()) < trackCount && size - pos >= 8) {
        std::int32_t at = pos + 4;
        const std::int32_t length = BitBe::ReadInt32(all, at);
        if (length < 0 || length > size - at) break;
        if (IdIs(all, pos, "MTrk")) starts.push_back(pos);
        else skipped = true;
        pos = at + length;
    }
    if (!skipped || static_cast<std::int32_t>(starts.size()) < trackCount) starts.clear();
    return starts;
}

bool IsStraySystemStatus(std::uint8_t b) { return (b >= 0xF1 && b <= 0xF6) || (b >= 0xF8 && b <= 0xFE); }

// Reads inside one track chunk. Every read is bounded by the chunk, not the
// file, so no event reaches into the next chunk; this is the hot loop, so it
// reads the bytes directly instead of through the general byte readers.
struct ChunkReader {
    const std::uint8_t* bytes;
    std::int32_t end;
    std::int32_t track;

    std::uint8_t Byte(std::int32_t& pos, std::int32_t eventStart) const {
        if (pos >= end) PastEnd(eventStart);
        return bytes[pos++];
    }

    // At most four bytes, so no run of bytes can make one endless number.
    std::int32_t Vlv(std::int32_t& pos, std::int32_t eventStart) const {
        const std::int32_t first = pos;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = Byte(pos, eventStart);
            value = (value << 7) | (b & 0x7Fu);
            if ((b & 0x80) == 0) return static_cast<std::int32_t>(value);
        }
        throw MidiFormatError(
            Format("track {0}: variable-length quantity at byte offset {1} is longer than 4 bytes", track, first));
    }

    [[noreturn]] void PastEnd(std::int32_t eventStart) const {
        throw MidiFormatError(
            Format("track {0}: event at byte {1} runs past the end of its chunk at byte {2}", track, eventStart, end));
    }
};

// Each track is already in tick order, so the combined track is a k-way merge
// on (tick, track): equal keys can only come from one track, whose file order
// the merge keeps. Files have few tracks, so each step scans the cursors for
// the smallest and second-smallest key and copies the smallest track's run up
// to the second.
std::vector<MidiEvent> Merge(const std::vector<std::vector<MidiEvent>>& tracks, std::size_t eventTotal) {
    std::vector<MidiEvent> combined;
    combined.reserve(eventTotal);
    struct Cursor {
        const MidiEvent* next;
        const MidiEvent* end;
        std::uint64_t key;
    };
    const auto keyOf = [](const MidiEvent& e) {
        return (static_cast<std::uint64_t>(e.tick) << 32) | static_cast<std::uint32_t>(e.track);
    };
    std::vector<Cursor> cursors;
    for (const std::vector<MidiEvent>& events : tracks) {
        if (!events.empty()) cursors.push_back({events.data(), events.data() + events.size(), keyOf(events.front())});
    }
    // A file with many tracks would make the scan quadratic: a heap keeps it n log k.
    // Copies the cursor's events below `second`; true when its track is done.
    const auto CopyRun = [&](Cursor& c, std::uint64_t second) {
        const MidiEvent* e = c.next;
        do {
            combined.push_back(*e++);
        } while (e != c.end && keyOf(*e) < second);
        c.next = e;
        if (e == c.end) return true;
        c.key = keyOf(*e);
        return false;
    };
    const auto later = [](const Cursor& a, const Cursor& b) { return a.key > b.key; };
    if (cursors.size() > 16) {
        std::make_heap(cursors.begin(), cursors.end(), later);
        while (cursors.size() > 1) {
            std::pop_heap(cursors.begin(), cursors.end(), later);
            Cursor& c = cursors.back();
            const std::uint64_t second = cursors.front().key;
            if (CopyRun(c, second)) {
                cursors.pop_back();
            } else {
                std::push_heap(cursors.begin(), cursors.end(), later);
            }
        }
    }
    while (cursors.size() > 1) {
        std::size_t lowest = 0;
        std::uint64_t second = UINT64_MAX;
        for (std::size_t i = 1; i < cursors.size(); ++i) {
            const std::uint64_t key = cursors[i].key;
            if (key < cursors[lowest].key) {
                second = cursors[lowest].key;
                lowest = i;
            } else if (key < second) {
                second = key;
            }
        }
        Cursor& c = cursors[lowest];
        if (CopyRun(c, second)) cursors.erase(cursors.begin() + static_cast<std::ptrdiff_t>(lowest));
    }
    if (!cursors.empty()) combined.insert(combined.end(), cursors[0].next, cursors[0].end);
    return combined;
}

}  // namespace

MidiFile::MidiFile(std::vector<std::uint8_t> input) : bytes(std::move(input)) {
    const std::span<const std::uint8_t> all(bytes);
    if (all.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw MidiFormatError(Format("MIDI data of {0} bytes is too large", all.size()));
    }
    const auto size = static_cast<std::int32_t>(all.size());
    // The header id is not required (files with odd ids play elsewhere too),
    // but a header that fails its checks behind a wrong id is simply some
    // other kind of file, and is reported as such.
    const bool headerId = size >= 4 && IdIs(all, 0, "MThd");
    const auto refuse = [&](const std::string& problem) {
        if (size >= 4 && !headerId) {
            throw MidiFormatError(Format("not a MIDI file: it begins with \"{0}\" where a MIDI file has \"MThd\"",
                                         Printable(all.first(4))));
        }
        throw MidiFormatError(problem);
    };
    if (size < 14) refuse(Format("{0} bytes are too few for a MIDI header, which takes 14", size));

    std::int32_t pos = 4;
    const std::int32_t headerLength = BitBe::ReadInt32(all, pos);
    format = BitBe::ReadInt16(all, pos);
    trackCount = BitBe::ReadInt16(all, pos);
    ticksPerBeat = BitBe::ReadInt16(all, pos);
    if (headerLength < 6 || headerLength > size - 8) {
        refuse(Format("header chunk length {0} at byte 4 is not between 6 and the {1} bytes that follow", headerLength,
                      size - 8));
    }
    if (trackCount < 0) refuse(Format("track count {0} at byte 10 is negative", trackCount));
    // Every consumer divides by the division word.
    if (ticksPerBeat < 0) {
        refuse(Format("division {0} at byte 12 is a time-code division, which is not supported", ticksPerBeat));
    }
    if (ticksPerBeat == 0) refuse("division at byte 12 is 0 ticks per beat");

    tracks.resize(static_cast<std::size_t>(trackCount));
    trackLengths.assign(static_cast<std::size_t>(trackCount), 0);
    trackTicks.assign(static_cast<std::size_t>(trackCount), 0);
    pos = 8 + headerLength;
    const std::vector<std::int32_t> trackStarts = TrackChunkStarts(all, pos, trackCount);

    // Running status carries over from one track to the next.
    std::uint8_t runningStatus = 0;
    std::size_t eventTotal = 0;
    for (std::int32_t t = 0; t < trackCount && strayStatusOffset < 0; ++t) {
        if (!trackStarts.empty()) pos = trackStarts[static_cast<std::size_t>(t)];
        const std::int32_t chunkStart = pos;
        if (size - pos < 8) {
            throw MidiFormatError(
                Format("track {0}: chunk header at byte {1} runs past the end of the {2} bytes", t, chunkStart, size));
        }
        pos += 4;
        const std::int32_t length = BitBe::ReadInt32(all, pos);
        if (length < 0) {
            throw MidiFormatError(
                Format("track {0}: chunk at byte {1} has a negative length {2}", t, chunkStart, length));
        }
        if (length > size - pos) {
            throw MidiFormatError(Format("track {0}: chunk at byte {1} claims {2} bytes but only {3} follow", t,
                                         chunkStart, length, size - pos));
        }
        const std::int32_t end = pos + length;
        const ChunkReader reader{all.data(), end, t};
        std::vector<MidiEvent>& events = tracks[t];
        events.reserve(static_cast<std::size_t>(length) / 2 + 1);
        std::int64_t tick = 0;

        while (pos < end) {
            const std::int32_t eventStart = pos;
            const std::int32_t delta = reader.Vlv(pos, eventStart);
            const std::uint8_t b = reader.Byte(pos, eventStart);
            std::uint8_t status = b;
            std::uint8_t metaType = 0;
            std::int32_t dataLoc = pos;
            std::int32_t dataLen = 0;
            if (b < 0x80) {
                // A data byte where a status was expected: it is the first data
                // byte of a running-status message. Without any running status
                // the event is empty and the byte is read again as a delta.
                status = runningStatus;
                dataLoc = pos - 1;
                dataLen = GetMidiEventLength(runningStatus);
            } else if (b < 0xF0) {
                dataLen = GetMidiEventLength(b);
                runningStatus = b;
            } else {
                if (IsStraySystemStatus(b)) {
                    strayStatusOffset = pos - 1;
                    Systemf::Log::Warning(
                        Format("MIDI track {0}: stray system status byte {1} at byte {2} ends "
                               "parsing; {3} of {4} tracks read",
                               t, Hex(b), strayStatusOffset, t + 1, trackCount));
                    break;
                }
                if (b == 0xFF) metaType = reader.Byte(pos, eventStart);
                dataLen = reader.Vlv(pos, eventStart);
                dataLoc = pos;
            }
            tick += delta;
            if (tick > std::numeric_limits<std::int32_t>::max()) {
                throw MidiFormatError(Format("track {0}: event at byte {1} lies past tick 2147483647", t, eventStart));
            }
            if (dataLen > end - dataLoc) {
                throw MidiFormatError(
                    Format("track {0}: event at byte {1} has {2} data bytes, which run past the end "
                           "of its chunk at byte {3}",
                           t, eventStart, dataLen, end));
            }
            // The data bytes were just checked to lie inside the chunk.
            MidiEvent& event = events.emplace_back();
            event.track = t;
            event.delta = delta;
            event.tick = static_cast<std::int32_t>(tick);
            event.dataLoc = dataLoc;
            event.dataLen = dataLen;
            event.status = status;
            event.type = metaType;
            event.b1 = dataLen >= 1 ? all[static_cast<std::size_t>(dataLoc)] : std::uint8_t{0};
            event.b2 = dataLen >= 2 ? all[static_cast<std::size_t>(dataLoc) + 1] : std::uint8_t{0};
            pos = dataLoc + dataLen;
        }

        trackLengths[t] = static_cast<std::int32_t>(events.size());
        trackTicks[t] = events.empty() ? 0 : events.back().tick;
        eventTotal += events.size();
        pos = end;
    }

    combinedTrack = Merge(tracks, eventTotal);
}

}  // namespace Dozud::V3
