/*
 * Orders channel events for playing, decodes the payload of meta events and prints events as
 * one-line text. The number decoders of MetaEvent go through Need, which throws when the data is
 * too short, while MetaEvent::ToString tests the size first and leaves the value out, so a damaged
 * event can still be printed. ChannelEventBefore is the comparison MidiFile sorts with, and it
 * relies on ChannelEventRank for events on one tick.
 */
#include "synth/legacy/midi/MidiEvents.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace Dozud {

namespace {
std::string S(int v) { return std::to_string(v); }

// Guards the indexing in the decoders below: called before Data is touched, it throws with the
// event's type and tick, so the damaged place in the file can be found.
void Need(const MetaEvent& e, std::size_t bytes) {
    if (e.Data.size() < bytes)
        throw std::out_of_range("meta event of type " + S(e.TypeByte) + " at tick " + S(e.Tick) + " has " +
                                S(static_cast<int>(e.Data.size())) + " data bytes, needs " +
                                S(static_cast<int>(bytes)));
}
}  // namespace

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    // Two hexadecimal digits and the terminating zero that snprintf writes.
    char pair[3];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The separator goes before each pair but the first, so bytes 67 and 16 give "43-10" and
        // an empty vector gives an empty string.
        if (i) out += '-';
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        out += pair;
    }
    return out;
}

// The higher rank plays first. 145 lifts note-off just above note-on and keeps it below aftertouch
// at 160, so the other types stay in their numeric order.
int ChannelEventRank(const MidiEvent& e) {
    // Descending type, except that note-off (128) goes ahead of note-on (144).
    switch (e.Type()) {
        case MidiEventType::NoteOff: return 145;
        case MidiEventType::NoteOn: return 144;
        default: return static_cast<int>(e.Type());
    }
}

// A strict ordering, as the standard sorts require: events with equal tick and rank are not before
// each other either way, which lets a stable sort keep their file order.
bool ChannelEventBefore(const MidiEvent& a, const MidiEvent& b) {
    if (a.Tick != b.Tick) return a.Tick < b.Tick;
    return ChannelEventRank(a) > ChannelEventRank(b);
}

std::string MidiEvent::ToString() const {
    std::string detail;
    switch (Type()) {
        case MidiEventType::NoteOff:
        case MidiEventType::NoteOn:
        case MidiEventType::Aftertouch: detail = "Note=" + S(Note()) + ", Velocity=" + S(Velocity()); break;
        case MidiEventType::Controller:
            detail = "Controller=" + NameOrNumber(Controller()) + ", Value=" + S(Value());
            break;
        case MidiEventType::ProgramChange:
            if (Channel() == 9) {
                auto name = PercussionName(Percussion());
                detail = "Percussion=" + (name.empty() ? S(Percussion()) : std::string(name));
            } else {
                // Program 40 prints "Program=Violin"; a data byte above 127 has no name and prints
                // as its number.
                auto name = ProgramName(Program());
                detail = "Program=" + (name.empty() ? S(Program()) : std::string(name));
            }
            break;
        case MidiEventType::ChannelAftertouch: detail = "Pressure=" + S(Pressure()); break;
        // Data bytes 0 and 64 print 8192, the centre of the 14-bit range.
        case MidiEventType::PitchBend: detail = "PitchBend=" + S(PitchBend()); break;
    }
    return "[MidiEvent: Track=" + S(Track) + ", Time=" + S(Tick) + ", Type=" + NameOrNumber(Type()) +
           ", Channel=" + S(Channel()) + ", " + detail + "]";
}

std::string SysExEvent::ToString() const {
    return "[SysExEvent: Track=" + S(Track) + ", Time=" + S(Tick) + ", Bytes=" + HexBytes(Bytes) + "]";
}

int MetaEvent::SequenceNumber() const {
    Need(*this, 2);
    return Data[0] * 256 + Data[1];
}
int MetaEvent::ChannelPrefix() const {
    Need(*this, 1);
    return Data[0];
}
int MetaEvent::Port() const {
    Need(*this, 1);
    return Data[0];
}
// Three bytes, highest first, in microseconds per beat: 7, 161, 32 give 458752 + 41216 + 32 =
// 500000, which is 120 beats per minute.
int MetaEvent::Tempo() const {
    Need(*this, 3);
    return Data[0] * 65536 + Data[1] * 256 + Data[2];
}

std::string MetaEvent::ToString() const {
    const std::string head = "Track=" + S(Track) + ", Time=" + S(Tick) + ", Type=" + NameOrNumber(Type());
    if (Type() == MetaEventType::EndOfTrack && Data.empty()) return "(MetaEvent: " + head + ")";
    std::string detail = NameOrNumber(Type()) + "=";
    switch (Type()) {
        // The size test comes before the decoder, which would otherwise throw out of the text
        // form.
        case MetaEventType::SequenceNumber: detail += Data.size() >= 2 ? S(SequenceNumber()) : ""; break;
        case MetaEventType::Text:
        case MetaEventType::Copyright:
        case MetaEventType::SequenceOrTrackName:
        case MetaEventType::InstrumentName:
        case MetaEventType::Lyric:
        case MetaEventType::Marker:
        case MetaEventType::CuePoint:
        case MetaEventType::ProgramName:
        case MetaEventType::DeviceName: detail += Text(); break;
        case MetaEventType::MidiChannelPrefix:
        case MetaEventType::MidiPort: detail += Data.empty() ? "" : S(Data[0]); break;
        case MetaEventType::SequencerSpecificEvent: detail += HexBytes(Data); break;
        case MetaEventType::Tempo:
            detail = "MicrosecondsPerBeat=" + (Data.size() >= 3 ? S(Tempo()) : std::string());
            break;
        case MetaEventType::SmpteOffset:
            if (Data.size() >= 5)
                detail = "FrameRate=" + S(Data[0] >> 5) + "fps, Offset=" + S(Data[0] & 31) + "hours " + S(Data[1]) +
                         "minutes " + S(Data[2]) + "seconds " + S(Data[3]) + "frames " + S(Data[4]) + "1/100frames";
            break;
        case MetaEventType::TimeSignature:
            // The denominator is stored as a power of two: data 6, 3, 24, 8 prints 6/8, since 1 <<
            // 3 is 8. The mask keeps the shift count below 32, as a larger one would be undefined.
            if (Data.size() >= 4)
                detail = "TimeSignature=" + S(Data[0]) + "/" + S(1 << (Data[1] & 31)) +
                         ", ClocksPerMetronomeClick=" + S(Data[2]) + ", 32ndNotesPer4thNote=" + S(Data[3]);
            break;
        case MetaEventType::KeySignature:
            if (Data.size() >= 2) {
                // The byte is a signed count, negative for flats: 0xFD becomes -3 and prints
                // "3flats", where the unsigned value would read 253.
                int signedKey = static_cast<std::int8_t>(Data[0]);
                detail = "KeySignature=" + S(std::abs(signedKey)) + (signedKey < 0 ? "flats" : "sharps") + " " +
                         (Data[1] != 0 ? "minor" : "major");
            }
            break;
        default: break;
    }
    return "[MetaEvent: " + head + ", " + detail + ", Data=" + HexBytes(Data) + "]";
}

}  // namespace Dozud
