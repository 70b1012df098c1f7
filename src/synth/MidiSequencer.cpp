/*
 * Turns elapsed seconds into song ticks and feeds due events to a synthesizer. AdvanceTime moves
 * the position, then walks each track's cursor forward and passes what is due to HandleEvent,
 * which applies tempo changes and sends channel messages on, once directly and once per matching
 * route. The public ticks may be overwritten between calls, so Position decides each time whether
 * it or the private double counts. The per-track vectors must match the file's track count,
 * because the loops index them by track number.
 */
#include "synth/MidiSequencer.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace Dozud::V3 {

MidiSequencer::MidiSequencer(const MidiFile& file, IMidiSynth& synth) : file_(file), synth_(synth) {
    trackIndices.assign(file.tracks.size(), 0);
    trackTicks.assign(file.tracks.size(), 0);
    Reset();
}

void MidiSequencer::Reset() {
    std::fill(trackIndices.begin(), trackIndices.end(), 0);
    std::fill(trackTicks.begin(), trackTicks.end(), 0);
    beatsPerSecond = 2;
    ticks = 0;
    position_ = 0;
    published_ = 0;
    isFinished = false;
}

// The two floats are equal as long as nobody has written ticks since the last advance or Reset,
// and then the finer double counts. After an advance to 960, a caller that writes 480 makes the
// next advance start from 480. The track cursors stay where they are, so moving back replays
// nothing.
double MidiSequencer::Position() const { return ticks == published_ ? position_ : ticks; }

double MidiSequencer::SecondsToNextEvent() const {
    double next = std::numeric_limits<double>::infinity();
    const double position = Position();
    for (std::size_t t = 0; t < file_.tracks.size(); ++t) {
        const std::vector<MidiEvent>& events = file_.tracks[t];
        if (trackIndices[t] >= static_cast<std::int32_t>(events.size())) continue;
        const MidiEvent& e = events[static_cast<std::size_t>(trackIndices[t])];
        next = std::min(next, static_cast<double>(trackTicks[t]) + static_cast<double>(e.delta) - position);
    }
    // An overdue event gives a negative distance, reported as 0. Infinity survives the division
    // once every track is used up. At 480 ticks per beat and tempo 2, an event 240 ticks ahead
    // gives 240 / 960 = 0.25 s.
    if (!(next > 0)) return 0.0;
    return next / (static_cast<double>(beatsPerSecond) * file_.ticksPerBeat);
}

void MidiSequencer::AddRoute(std::int32_t trackIn, std::uint8_t channelIn, std::int32_t channelOut) {
    routes.push_back({trackIn, channelIn, channelOut});
}

float MidiSequencer::ToTicks(float seconds) const { return beatsPerSecond * seconds * file_.ticksPerBeat; }

float MidiSequencer::ToSeconds(float ticks) const { return ticks / (beatsPerSecond * file_.ticksPerBeat); }

void MidiSequencer::AdvanceTime(double seconds) {
    isFinished = true;
    position_ = Position() + static_cast<double>(beatsPerSecond) * seconds * file_.ticksPerBeat;
    ticks = static_cast<float>(position_);
    published_ = ticks;
    for (std::size_t t = 0; t < file_.tracks.size(); ++t) {
        const std::vector<MidiEvent>& events = file_.tracks[t];
        const auto length = static_cast<std::int32_t>(events.size());
        if (trackIndices[t] >= length) continue;
        isFinished = false;
        while (trackIndices[t] < length) {
            const MidiEvent& e = events[static_cast<std::size_t>(trackIndices[t])];
            // The due tick counts from the previous event's tick, not from when that event was
            // sent, so late calls do not shift later events. With position 1000, last tick 960 and
            // delta 30, 40 is not below 30: the event plays and the last tick becomes 990.
            if (position_ - static_cast<double>(trackTicks[t]) < static_cast<double>(e.delta)) break;
            HandleEvent(static_cast<std::int32_t>(t), e);
            trackIndices[t] += 1;
            trackTicks[t] += e.delta;
        }
    }
}

void MidiSequencer::HandleEvent(std::int32_t track, const MidiEvent& e) {
    if (e.status == 0xFF && e.type == 0x51) {
        // Microseconds per quarter note, an unsigned 24-bit number. Zero would
        // make the tempo infinite, and a tempo cut off by the end of the file
        // cannot be read: both leave the tempo as it was.
        const std::vector<std::uint8_t>& bytes = file_.bytes;
        if (e.dataLoc >= 0 && static_cast<std::size_t>(e.dataLoc) + 3 <= bytes.size()) {
            const auto at = static_cast<std::size_t>(e.dataLoc);
            // Most significant byte first: 07 A1 20 gives 500000, hence 2 beats per second.
            const std::uint32_t micros = (static_cast<std::uint32_t>(bytes[at]) << 16) |
                                         (static_cast<std::uint32_t>(bytes[at + 1]) << 8) | bytes[at + 2];
            if (micros != 0) beatsPerSecond = static_cast<float>(1000000.0 / micros);
        }
    }
    // A meta event (0xFF) yields channel 15 here and can even match a route; the status range
    // check in DispatchChannelEvent discards it.
    const int channel = e.status & 0x0F;
    DispatchChannelEvent(channel, e.status, e.b1, e.b2);
    for (const Route& route : routes) {
        if (route.trackIn == track && route.channelIn == channel) {
            DispatchChannelEvent(route.channelOut, e.status, e.b1, e.b2);
        }
    }
}

void MidiSequencer::DispatchChannelEvent(int channel, std::uint8_t status, std::uint8_t b1, std::uint8_t b2) {
    if (status < 0x80 || status > 0xEF) return;
    switch (status >> 4) {
        case 0x8:
            if (!isMuted) synth_.NoteOff(channel, b1, b2);
            break;
        case 0x9:
            if (!isMuted) synth_.NoteOn(channel, b1, b2);
            break;
        case 0xA: synth_.PolyPressure(channel, b1, b2); break;
        case 0xB: synth_.Controller(channel, b1, b2); break;
        case 0xC: synth_.ProgramChange(channel, b1); break;
        case 0xD: synth_.ChannelPressure(channel, b1); break;
        case 0xE: synth_.PitchBend(channel, b1, b2); break;
        default: break;
    }
}

}  // namespace Dozud::V3
