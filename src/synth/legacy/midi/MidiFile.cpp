/*
 * Parses a Standard MIDI File from a byte stream into separate lists of channel, system exclusive
 * and meta events, and works out its length. The constructor does the whole load: it reads the
 * header, passes each track chunk to ReadTrack, then runs Sort, Rebase and Trim in that order.
 * Trim takes the last tick from the sorted list and adds the beat length Rebase has left. The
 * length in seconds and the lists of used tracks and channels are filled in by CalcLengthInSeconds
 * and Analyze.
 */
#include "synth/legacy/midi/MidiFile.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <numeric>
#include <set>
#include <stdexcept>

#include "synth/legacy/midi/FileFormatException.h"
#include "synth/legacy/midi/StreamHelperBe.h"

namespace Dozud {

namespace {
constexpr double kDefaultTempo = 500000;  // microseconds per beat until the first tempo event

std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// Program change and channel aftertouch carry one data byte, the other channel messages two. A
// wrong count would put the reader out of step for the rest of the track.
int DataBytesOf(std::uint8_t status) {
    switch (status & 0xF0) {
        case 0xC0:
        case 0xD0: return 1;
        default: return 2;
    }
}
}  // namespace

MidiFile::Chunk MidiFile::ReadChunk(IO::ByteStream& stream) {
    Chunk chunk;
    chunk.Id = StreamHelperBe::ReadString(stream, 4);
    chunk.Length = StreamHelperBe::ReadUInt32(stream);
    // Checked before the bytes are read, so a damaged length is reported as a format error with
    // both numbers.
    if (chunk.Length > stream.Remaining())
        throw FileFormatException("MidiFile.chunk.Length", std::to_string(chunk.Length),
                                  "[at most " + std::to_string(stream.Remaining()) + " bytes left in the file]");
    chunk.Bytes = stream.ReadBytes(chunk.Length);
    return chunk;
}

MidiFile::MidiFile(IO::ByteStream& stream) {
    Chunk header = ReadChunk(stream);
    if (header.Id != "MThd") throw FileFormatException("MidiFile.chunk.Id", header.Id, "MThd");
    // The header fields are read from the chunk's own stream. The main stream already stands after
    // the whole chunk, so extra header bytes are passed over.
    IO::ByteStream h = header.GetStream();
    Format = static_cast<MidiFileFormat>(StreamHelperBe::ReadInt16(h));
    NumberOfTracks = StreamHelperBe::ReadUInt16(h);
    int division = StreamHelperBe::ReadInt16(h);
    // Time-code divisions have the top bit set and so are negative as signed numbers. Zero is
    // refused too, since LengthInSecondsNow divides by a value built from TicksPerBeat.
    if (division < 1) throw std::runtime_error("STMPE based time is not supported");
    TicksPerBeat = division;

    // Chunks of other types may stand among the tracks; the file standard asks
    // readers to pass over them.
    for (int track = 0; track < NumberOfTracks;) {
        Chunk chunk = ReadChunk(stream);
        // The counter does not advance here, so track indices count only MTrk chunks.
        if (chunk.Id != "MTrk") continue;
        ReadTrack(track, chunk);
        ++track;
    }
    Sort();
    Rebase();
    Trim();
}

void MidiFile::ReadTrack(int track, const Chunk& chunk) {
    IO::ByteStream s = chunk.GetStream();
    // Delta times add up in 64 bits, so the test below sees a sum past the int range before it is
    // narrowed.
    std::int64_t tick = 0;
    std::uint8_t runningStatus = 0;
    while (!s.AtEnd()) {
        tick += StreamHelperBe::ReadVlv(s);
        if (tick > std::numeric_limits<int>::max())
            throw FileFormatException("MidiFile.tick", std::to_string(tick), "[tick below 2^31]");
        std::uint8_t b = s.ReadByteOrThrow();
        if (b == 0xF0 || b == 0xF7) {
            SysExEvent e;
            e.Track = track;
            e.Tick = static_cast<int>(tick);
            e.Length = StreamHelperBe::ReadVlv(s);
            e.Bytes = s.ReadBytes(static_cast<std::size_t>(e.Length));
            SysExEvents.push_back(std::move(e));
            // System exclusive and meta events cancel running status, so a data byte directly
            // after one is rejected below.
            runningStatus = 0;
            continue;
        }
        if (b == 0xFF) {
            MetaEvent e;
            e.Track = track;
            e.Tick = static_cast<int>(tick);
            e.TypeByte = s.ReadByteOrThrow();
            e.Length = StreamHelperBe::ReadVlv(s);
            e.Data = s.ReadBytes(static_cast<std::size_t>(e.Length));
            MetaEvents.push_back(std::move(e));
            runningStatus = 0;
            continue;
        }
        if (b >= 0xF0) throw FileFormatException("MidiFile.statusByte", Hex(b), "[midi statusByte]");
        std::uint8_t first;
        // A byte below 0x80 is already the first data byte and reuses the last status. After 90 3C
        // 40, the bytes 10 3E 40 mean 16 ticks later, again status 90, with note 3E and velocity
        // 40.
        if (b >= 0x80) {
            runningStatus = b;
            first = s.ReadByteOrThrow();
        } else {
            if (runningStatus == 0) throw FileFormatException("MidiFile.statusByte", Hex(0), "[midi statusByte]");
            first = b;
        }
        MidiEvent e;
        e.Track = track;
        e.Tick = static_cast<int>(tick);
        e.StatusByte = runningStatus;
        e.DataByte1 = first;
        if (DataBytesOf(runningStatus) == 2) e.DataByte2 = s.ReadByteOrThrow();
        // A note-on with velocity 0 means note-off, so 0x93 is stored as 0x83 and sorts as a
        // release. Only the event changes; runningStatus stays 0x93 for the events that follow.
        if (e.Type() == MidiEventType::NoteOn && e.DataByte2 == 0)
            e.StatusByte = static_cast<std::uint8_t>(0x80 | e.Channel());
        MidiEvents.push_back(e);
    }
    Length = std::max(Length, static_cast<int>(tick));
}

void MidiFile::Sort() {
    // Stable, so bank selects and parameter-number runs keep their file order.
    std::stable_sort(MidiEvents.begin(), MidiEvents.end(), ChannelEventBefore);
    auto byTick = [](const TrackEvent& a, const TrackEvent& b) { return a.Tick < b.Tick; };
    std::stable_sort(SysExEvents.begin(), SysExEvents.end(), byTick);
    std::stable_sort(MetaEvents.begin(), MetaEvents.end(), byTick);
}

int MidiFile::Gcd(int a, int b) { return std::gcd(a, b); }

void MidiFile::Rebase() {
    // The beat length takes part, so the division keeps TicksPerBeat exact; a
    // file whose events all lie at tick 0 has nothing to divide.
    int d = 0;
    // Starting from 0 works because the gcd of 0 and n is n. Ticks 0, 240 and 720 with 480 ticks
    // per beat give 240, so they become 0, 1 and 3 with 2 ticks per beat.
    for (const auto& e : MidiEvents) d = Gcd(d, e.Tick);
    for (const auto& e : MetaEvents) d = Gcd(d, e.Tick);
    if (d == 0) return;
    d = Gcd(d, TicksPerBeat);
    if (d <= 1) return;
    TicksPerBeat /= d;
    Length /= d;
    for (auto& e : MidiEvents) e.Tick /= d;
    for (auto& e : SysExEvents) e.Tick /= d;
    for (auto& e : MetaEvents) e.Tick /= d;
}

// Replaces the length gathered by ReadTrack with the last channel event plus one beat, so a late
// end-of-track event does not stretch the piece.
void MidiFile::Trim() {
    // Without channel events the piece is one beat of silence.
    int last = MidiEvents.empty() ? 0 : MidiEvents.back().Tick;
    Length = last + TicksPerBeat;
}

double MidiFile::CalcLengthInSeconds() {
    LengthInSeconds = LengthInSecondsNow();
    return LengthInSeconds;
}

// Adds up the stretches between tempo events, which must be in tick order. With 480 ticks per
// beat, 960 ticks at the default tempo take 1 second; if the tempo then becomes 1000000, the next
// 960 take 2.
double MidiFile::LengthInSecondsNow() const {
    double ticksPerMicrosecond = TicksPerBeat / kDefaultTempo;
    int lastTick = 0;
    double seconds = 0;
    for (const auto& e : MetaEvents) {
        // The size test must come before Tempo(), which throws on short data; a tempo of 0 would
        // divide by zero. Skipped events leave the previous tempo in force.
        if (e.Type() != MetaEventType::Tempo || e.Data.size() < 3 || e.Tempo() == 0) continue;
        seconds += (e.Tick - lastTick) / (ticksPerMicrosecond * 1000000);
        lastTick = e.Tick;
        ticksPerMicrosecond = static_cast<double>(TicksPerBeat) / e.Tempo();
    }
    seconds += (Length - lastTick) / (ticksPerMicrosecond * 1000000);
    return seconds;
}

void MidiFile::Analyze() {
    CalcLengthInSeconds();
    // Sets drop duplicates and sort the numbers. Only channel events count, so a track holding
    // just meta events is not listed.
    std::set<int> tracks, channels;
    for (const auto& e : MidiEvents) {
        tracks.insert(e.Track);
        channels.insert(e.Channel());
    }
    // assign replaces the old contents, so calling Analyze again does not pile up entries.
    Tracks.assign(tracks.begin(), tracks.end());
    Channels.assign(channels.begin(), channels.end());
}

std::string MidiFile::ToString() const {
    std::string format;
    switch (Format) {
        case MidiFileFormat::SingleTrack: format = "SingleTrack"; break;
        case MidiFileFormat::MultiTrack: format = "MultiTrack"; break;
        case MidiFileFormat::MultiSong: format = "MultiSong"; break;
        default: format = std::to_string(static_cast<int>(Format)); break;
    }
    return "[MidiFile: Format=" + format + ", NumberOfTracks=" + std::to_string(NumberOfTracks) +
           ", TicksPerBeat=" + std::to_string(TicksPerBeat) + ", Length=" + std::to_string(Length) + "]";
}

}  // namespace Dozud
