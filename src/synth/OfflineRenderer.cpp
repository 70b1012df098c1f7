#include "synth/OfflineRenderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace Dozud::V3 {

namespace {

// One buffer rendered in pieces: before each piece the sequencer plays what is
// due at its first frame, and each piece runs to the grid frame at or after
// the next event. The sequencer moves to each frame's time as a whole from
// the start, so no sum of small steps drifts.
void RenderCutAtEvents(MidiSequencer& sequencer, IMidiSynth& synth, const RenderOptions& options,
                       std::span<float> buffer, std::uint64_t firstFrame, double& advanced) {
    const int frames = static_cast<int>(buffer.size() / 2);
    const double rate = options.sampleRate;
    const int grid = options.eventFrames;
    int k = 0;
    while (k < frames) {
        int n = frames - k;
        if (!sequencer.isFinished) {
            const double now = static_cast<double>(firstFrame + static_cast<std::uint64_t>(k)) / rate;
            sequencer.AdvanceTime(now - advanced);
            advanced = now;
            const double toEvent = std::ceil(sequencer.SecondsToNextEvent() * rate - 1e-6);
            if (toEvent < n) n = std::min(n, std::max(grid, (static_cast<int>(toEvent) + grid - 1) / grid * grid));
        }
        synth.Process(buffer.subspan(static_cast<std::size_t>(2 * k), static_cast<std::size_t>(2 * n)));
        k += n;
    }
}

}  // namespace

RenderStats RenderPiece(MidiSequencer& sequencer, IMidiSynth& synth, const RenderOptions& options,
                        const RenderHooks& hooks) {
    if (options.sampleRate <= 0 || options.bufferFrames <= 0) {
        throw std::invalid_argument("render: sample rate and buffer size must be positive, got " +
                                    std::to_string(options.sampleRate) + " and " +
                                    std::to_string(options.bufferFrames));
    }
    const MidiFile& file = sequencer.File();
    std::int64_t lastTick = 0;
    for (std::int32_t t : file.trackTicks) lastTick = std::max<std::int64_t>(lastTick, t);

    RenderStats stats;
    std::vector<float> buffer(static_cast<std::size_t>(options.bufferFrames) * 2);
    const double bufferSeconds = static_cast<double>(options.bufferFrames) / options.sampleRate;
    const auto maxFrames = static_cast<std::uint64_t>(options.maxSeconds * options.sampleRate);
    std::uint64_t tailFrames = 0;
    double advanced = 0;  // seconds the sequencer has been moved on, for the cut buffers
    const auto maxTailFrames = static_cast<std::uint64_t>(options.maxTailSeconds * options.sampleRate);
    for (;;) {
        // Each advance is one buffer's frames in double precision, and the
        // sequencer sums them in double: after hours the position is still
        // within a microsecond of the frame count.
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        if (options.eventFrames <= 0) {
            if (!sequencer.isFinished) sequencer.AdvanceTime(bufferSeconds);
            synth.Process(buffer);
        } else {
            RenderCutAtEvents(sequencer, synth, options, buffer, stats.frames, advanced);
        }
        const int voices = hooks.afterBuffer ? hooks.afterBuffer() : 0;
        stats.maxVoices = std::max(stats.maxVoices, voices);
        stats.voiceFrames += static_cast<std::uint64_t>(std::max(voices, 0)) *
                             static_cast<std::uint64_t>(options.bufferFrames);
        // On the bits of |x| so the compiler can vectorise it: for non-negative
        // floats integer order is float order, and infinities and NaN are the
        // patterns from 0x7F800000 up.
        std::int32_t peakBits = 0;
        std::uint32_t clipped = 0, nonFinite = 0;
        for (float x : buffer) {
            const auto bits = static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(x) & 0x7FFFFFFFu);
            const bool finite = bits < 0x7F800000;
            peakBits = std::max(peakBits, finite ? bits : 0);
            clipped += finite & (bits > 0x3F800000);
            nonFinite += !finite;
        }
        stats.peak = std::max(stats.peak, std::bit_cast<float>(peakBits));
        stats.clipped += clipped;
        stats.nonFinite += nonFinite;
        if (hooks.sink) hooks.sink(buffer);
        stats.frames += static_cast<std::uint64_t>(options.bufferFrames);
        if (hooks.progress) {
            hooks.progress(sequencer.isFinished || lastTick <= 0
                               ? 1.0
                               : std::clamp(sequencer.Position() / static_cast<double>(lastTick), 0.0, 1.0));
        }
        if (sequencer.isFinished) {
            tailFrames += static_cast<std::uint64_t>(options.bufferFrames);
            if (voices == 0 || tailFrames >= maxTailFrames) break;
        }
        if (stats.frames >= maxFrames) {
            stats.stoppedAtLimit = !sequencer.isFinished;
            break;
        }
    }
    return stats;
}

double PieceSeconds(const MidiFile& file) {
    // Tempo changes in tick order, as the sequencer meets them.
    double seconds = 0;
    double beatsPerSecond = 2;
    std::int64_t previousTick = 0;
    const double ticksPerBeat = file.ticksPerBeat > 0 ? file.ticksPerBeat : 1;
    for (const MidiEvent& e : file.combinedTrack) {
        if (e.status != 0xFF || e.type != 0x51) continue;
        if (e.dataLoc < 0 || static_cast<std::size_t>(e.dataLoc) + 3 > file.bytes.size()) continue;
        const auto at = static_cast<std::size_t>(e.dataLoc);
        const std::uint32_t micros = (static_cast<std::uint32_t>(file.bytes[at]) << 16) |
                                     (static_cast<std::uint32_t>(file.bytes[at + 1]) << 8) | file.bytes[at + 2];
        if (micros == 0) continue;
        seconds += (e.tick - previousTick) / (beatsPerSecond * ticksPerBeat);
        previousTick = e.tick;
        beatsPerSecond = 1e6 / micros;
    }
    std::int64_t lastTick = 0;
    for (std::int32_t t : file.trackTicks) lastTick = std::max<std::int64_t>(lastTick, t);
    if (lastTick > previousTick) seconds += (lastTick - previousTick) / (beatsPerSecond * ticksPerBeat);
    return seconds;
}

}  // namespace Dozud::V3
