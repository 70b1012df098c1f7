#pragma once
// Renders a whole piece without an audio device, the way the game plays it:
// the sequencer advances, the synthesizer renders the buffer, then the
// main-thread housekeeping (freeing finished voices, logging the audio
// thread's warnings) runs. Unlike the game, whose frames hand events over at
// buffer starts, a buffer is cut where events fall (on a grid of
// eventFrames), so every note starts within that of its time in the file. Used by the lumavell-render tool
// and by tests that listen to real files.

#include <cstdint>
#include <functional>
#include <span>

#include "music/MidiFile.h"
#include "synth/IMidiSynth.h"
#include "synth/MidiSequencer.h"

namespace Dozud::V3 {

struct RenderOptions {
    int sampleRate = 44100;
    int bufferFrames = 512;
    // Events start on the first frame of this grid at or after their time; 0:
    // all events of a buffer start with it, up to one buffer early.
    int eventFrames = 16;
    // After the last event, keep rendering until every voice has ended, at most this long.
    double maxTailSeconds = 5;
    // A hostile file can claim days of silence; stop here.
    double maxSeconds = 4 * 3600;
};

struct RenderStats {
    std::uint64_t frames = 0;
    float peak = 0;               // largest absolute finite sample
    std::uint64_t clipped = 0;    // finite samples beyond full scale
    std::uint64_t nonFinite = 0;  // NaN or infinite samples
    int maxVoices = 0;
    // Sum over buffers of the voices sounding after it times its frames: the
    // work of the render loop, for per-voice-frame cost figures.
    std::uint64_t voiceFrames = 0;
    bool stoppedAtLimit = false;  // maxSeconds reached before the piece ended
};

struct RenderHooks {
    // After each buffer: main-thread housekeeping; returns the voices still sounding.
    std::function<int()> afterBuffer;
    // Receives each rendered buffer (interleaved stereo).
    std::function<void(std::span<const float>)> sink;
    // Fraction of the piece played, 0-1, after each buffer.
    std::function<void(double)> progress;
};

// Plays `sequencer` (already built on `synth`) from its current position to the end.
RenderStats RenderPiece(MidiSequencer& sequencer, IMidiSynth& synth, const RenderOptions& options,
                        const RenderHooks& hooks);

// Length of the piece in seconds, following its tempo changes with the
// sequencer's reading of them (unsigned 24-bit, zero ignored).
double PieceSeconds(const MidiFile& file);

}  // namespace Dozud::V3
