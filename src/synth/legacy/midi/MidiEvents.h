#pragma once
// The event records of the legacy MIDI layer: channel, system exclusive and
// meta events, each stamped with its track and tick.

#include <cstdint>
#include <string>
#include <vector>

#include "synth/legacy/midi/MidiEnums.h"

namespace Dozud {

struct TrackEvent {
    int Track = 0;  // index of the track chunk, from 0
    int Tick = 0;

    MidiTrack GetMidiTrack() const { return MidiTracks::Of(Track); }
};

struct MidiEvent : TrackEvent {
    std::uint8_t StatusByte = 0;
    std::uint8_t DataByte1 = 0;
    std::uint8_t DataByte2 = 0;

    MidiEventType Type() const { return static_cast<MidiEventType>(StatusByte & 0xF0); }
    int Channel() const { return StatusByte & 0x0F; }
    MidiChannel GetMidiChannel() const { return MidiChannels::Of(Channel()); }
    int Note() const { return DataByte1; }
    MidiControllerType Controller() const { return static_cast<MidiControllerType>(DataByte1); }
    int Program() const { return DataByte1; }
    int Percussion() const { return DataByte1; }
    int Pressure() const { return DataByte1; }
    int Velocity() const { return DataByte2; }
    int Value() const { return DataByte2; }
    int PitchBend() const { return DataByte1 + DataByte2 * 128; }

    std::string ToString() const;
};

// Channel events in playing order: by tick, then by type. At one tick the
// controllers and programs come first and a note-off comes before a note-on,
// so a note repeated on the tick where it ends is released before it starts
// again instead of being cut at once and left hanging.
int ChannelEventRank(const MidiEvent& e);
bool ChannelEventBefore(const MidiEvent& a, const MidiEvent& b);

struct SysExEvent : TrackEvent {
    int Length = 0;
    std::vector<std::uint8_t> Bytes;  // after the length field, a closing 0xF7 included

    bool IsTerminated() const { return !Bytes.empty() && Bytes.back() == 0xF7; }
    std::string ToString() const;
};

struct MetaEvent : TrackEvent {
    std::uint8_t TypeByte = 0;
    int Length = 0;
    std::vector<std::uint8_t> Data;

    MetaEventType Type() const { return static_cast<MetaEventType>(TypeByte); }
    // These read Data and throw std::out_of_range when it is shorter than the
    // value needs, since a damaged file can hold a tempo of one byte.
    int SequenceNumber() const;
    std::string Text() const { return std::string(Data.begin(), Data.end()); }
    int ChannelPrefix() const;
    int Port() const;
    int Tempo() const;

    std::string ToString() const;
};

// Upper-case hexadecimal pairs joined by "-".
std::string HexBytes(const std::vector<std::uint8_t>& bytes);

}  // namespace Dozud
