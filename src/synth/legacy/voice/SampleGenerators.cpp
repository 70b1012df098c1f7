/*
 * Plays recorded frames by moving a fractional frame position through them. Init checks the bounds
 * and computes the gain and lengths, NoteOn sets the step, and rendering advances phase, folds it
 * at a boundary and reads a frame. The continuous player repeats a loop, while the one-shot player
 * counts its passes from Start to End. Init has to come before NoteOn, which divides by
 * SampleRate.
 */
#include "synth/legacy/voice/SampleGenerators.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Dozud::Synth {

namespace {
std::string S(long v) { return std::to_string(v); }
}  // namespace

int SampleGenerator::Frames() const {
    if (!Samples || Channels < 1) return 0;
    return static_cast<int>(Samples->size() / static_cast<std::size_t>(Channels));
}

// Reads the frame's first channel without interpolation: with two channels, position 10.7 reads
// element 20. The clamp covers a position equal to the frame count, which End and LoopEnd may be.
double SampleGenerator::Read(double position) const {
    int frame = std::clamp(static_cast<int>(position), 0, std::max(0, Frames() - 1));
    return Frames() == 0 ? 0.0 : (*Samples)[static_cast<std::size_t>(frame * Channels)];
}

void SampleGenerator::Init(double sampleRate) {
    MidiGenerator::Init(sampleRate);
    gain = SynthTable::Deci2Gain(Level);
    if (Channels < 1) throw std::invalid_argument("a sample player needs at least one channel, not " + S(Channels));
    if (Start < 0 || End < Start || End > Frames())
        throw std::invalid_argument("sample bounds " + S(Start) + ".." + S(End) + " lie outside the " + S(Frames()) +
                                    " frames of the sample");
    if (Rate <= 0) throw std::invalid_argument("sample rate " + std::to_string(Rate) + " is not positive");
    duration = End - Start;
}

void SampleGenerator::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    MidiGenerator::NoteOn(note, velocity);
    // Frames per output sample: a 22050 Hz sample rendered at 44100 Hz steps by 0.5, or by 1 when
    // key tracking plays it an octave above KeyCenter.
    phaseStep = SynthTable::CentPitch(Tune) * Rate / SampleRate;
    if (KeyTrack) phaseStep *= SynthTable::SemiPitch(Transpose + note - KeyCenter);
}

void ContinuousSampleGenerator::Init(double sampleRate) {
    SampleGenerator::Init(sampleRate);
    loopDuration = LoopEnd - LoopStart;
    // A loop of no length would never advance out of its end; one past the
    // data would read outside it.
    if (loopDuration <= 0 || LoopStart < 0 || LoopEnd > Frames())
        throw std::invalid_argument("loop " + S(LoopStart) + ".." + S(LoopEnd) + " is empty or outside the " +
                                    S(Frames()) + " frames of the sample");
}

void ContinuousSampleGenerator::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    SampleGenerator::NoteOn(note, velocity);
    phase = Start;
}

void ContinuousSampleGenerator::Wrap() {
    // With UseSustain, a released note leaves the loop and runs on to End, after which Output is
    // silent. Otherwise a loop of 100..200 takes 200.5 back to 100.5; fmod also folds a step
    // longer than the loop.
    if ((IsOn || !UseSustain) && phase > LoopEnd) phase = LoopStart + std::fmod(phase - LoopStart, loopDuration);
}

double ContinuousSampleGenerator::Output() const {
    if (UseSustain && phase > End) return 0;
    return Read(phase) * gain;
}

double ContinuousSampleGenerator::RenderSample(bool flag) {
    phase += phaseStep;
    Wrap();
    return Output();
}

void ContinuousSampleGenerator::Process(std::span<float> buffer) {
    for (float& out : buffer) {
        out = static_cast<float>(Output());
        phase += phaseStep;
        Wrap();
    }
}

void OneshotSampleGenerator::Init(double sampleRate) {
    SampleGenerator::Init(sampleRate);
    if (duration <= 0) throw std::invalid_argument("a one-shot sample of no length cannot play");
}

void OneshotSampleGenerator::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    // The first note starts at the beginning even when note-offs are ignored.
    if (!IgnoreNoteOff || count == kNeverPlayed) phase = Start;
    SampleGenerator::NoteOn(note, velocity);
    count = 0;
}

void OneshotSampleGenerator::NoteOff(std::uint8_t note, std::uint8_t velocity) {
    SampleGenerator::NoteOff(note, velocity);
    // The current pass plays on: with Count 4, a count of 1 becomes 3, and the next wrap makes it
    // 4. The max keeps a count that is already higher from falling back.
    if (!IgnoreNoteOff) count = std::max(count, Count - 1);
}

void OneshotSampleGenerator::NextPass() {
    if (phase <= End) return;
    count += 1;
    // Init rejects a duration of zero, for which fmod would give NaN.
    phase = Start + std::fmod(phase - Start, duration);
}

double OneshotSampleGenerator::RenderSample(bool flag) {
    phase += phaseStep;
    NextPass();
    return Output();
}

void OneshotSampleGenerator::Process(std::span<float> buffer) {
    for (float& out : buffer) {
        out = static_cast<float>(Output());
        phase += phaseStep;
        NextPass();
    }
}

}  // namespace Dozud::Synth
