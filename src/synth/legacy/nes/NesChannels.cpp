/*
 * Generates three kinds of tone sample by sample, with volume, note, pitch and duty recomputed
 * once per frame. Render counts samples towards the next frame; when it is due, AdvanceFrame
 * combines the sequences and effects, and TakeFrame turns the result into a gain and a phase step.
 * The subclasses supply the step and the wave. Pitch is a period here, so a larger value sounds
 * lower. Init has to run before the first note, since it builds the step tables.
 */
#include "synth/legacy/nes/NesChannels.h"

#include <algorithm>
#include <cmath>

namespace Dozud::Synth::FamiTracker {

namespace {
constexpr double kPeriodClock = 111860.7954375;  // ClockFreq / 16

// Fills 16 rows of 64 entries in one flat array, row d starting at d * 64. Values are rounded to
// whole numbers because they are added to integer volumes and periods.
template <class F>
std::array<int, 16 * 64> Table16x64(F f) {
    std::array<int, 16 * 64> t{};
    for (int d = 0; d < 16; ++d)
        for (int j = 0; j < 64; ++j)
            t[static_cast<std::size_t>(d * 64 + j)] = static_cast<int>(std::nearbyint(f(d, j)));
    return t;
}
int Index1024(int i) { return std::clamp(i, 0, 16 * 64 - 1); }
int PitchOf(int note) { return FamiBase::Note2PitcTable[static_cast<std::size_t>(std::clamp(note, 0, 127))]; }
}  // namespace

const std::array<double, 16> FamiBase::VibratoDepthTable = {1.0,  1.5,  2.5,  4.0,  5.0,  7.0,  10.0, 12.0,
                                                            14.0, 17.0, 22.0, 30.0, 44.0, 64.0, 96.0, 128.0};
const std::array<int, 16 * 64> FamiBase::VibratoTable = Table16x64(
    [](int d, int j) { return std::sin(SynthTable::Pi2 * j / 64) * VibratoDepthTable[static_cast<std::size_t>(d)]; });
// Over its 64 entries a row covers half the phase of a vibrato row, at half the depth.
const std::array<int, 16 * 64> FamiBase::TremoloTable = Table16x64([](int d, int j) {
    return std::sin(SynthTable::Pi2 * j / 128) * VibratoDepthTable[static_cast<std::size_t>(d)] * 0.5;
});
const std::array<double, 16> FamiBase::Volm2GainTable = [] {
    std::array<double, 16> t{};
    for (int i = 0; i < 16; ++i) t[static_cast<std::size_t>(i)] = i / 15.0;
    return t;
}();
// Subtracting 0.5 and truncating gives the rounded period less one, which fits the p + 1 in the
// step tables. For 440 Hz, 254.23 - 0.5 truncates to 253, and dividing the clock by 254 gives
// about 440.4 Hz.
const std::array<int, 128> FamiBase::Note2PitcTable = [] {
    std::array<int, 128> t{};
    for (int i = 0; i < 128; ++i)
        t[static_cast<std::size_t>(i)] = static_cast<int>(kPeriodClock / SynthTable::NoteFreq(i) - 0.5);
    return t;
}();

void FamiBase::Init(double sampleRate) {
    MidiComponent::Init(sampleRate);
    // At 60 frames a second and 44100 Hz this is 1/735 of a frame per sample.
    framesPerSample = FrameRate / sampleRate;
    for (ModSequence* s : {&VolumeMod, &ArpeggioMod, &PitchMod, &DutyMod}) s->Init();
    for (EffectSequence* e : {&ArpeggioEffect, &NoteUpEffect, &NoteDownEffect, &VolumeSlideEffect, &PitchSlideEffect,
                              &TremoloEffect, &VibratoEffect, &VolumeEffect, &PitchEffect, &DutyEffect})
        e->Init();
    BuildStepTable(sampleRate);
}

void FamiBase::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    MidiComponent::NoteOn(note, velocity);
    for (ModSequence* s : {&VolumeMod, &ArpeggioMod, &PitchMod, &DutyMod})
        if (s->Enabled) s->NoteOn();
    for (EffectSequence* e : {&ArpeggioEffect, &NoteUpEffect, &NoteDownEffect, &VolumeSlideEffect, &PitchSlideEffect,
                              &TremoloEffect, &VibratoEffect, &VolumeEffect, &PitchEffect, &DutyEffect})
        if (e->Enabled) e->NoteOn();
    // Entry 0 is left alone and stays zero, so one step in three of an arpeggio is the note
    // itself.
    arpeggioTable[1] = arpeggioTable[2] = 0;
    arpeggioCounter = 0;
    volumeSlide = 0;
    pitchSlide = pitchSlideSpeed = pitchSlideTarget = 0;
    tremoloDepth = tremoloStep = tremoloCounter = 0;
    vibratoDepth = vibratoStep = vibratoCounter = 0;
    muted = false;
    // Scales 0 to 127 down to 0 to 15; velocity 100 starts at 12. A volume sequence or effect can
    // replace it in the first frame.
    volume = velocity / 8;
    currentDuty = DutyMod.Value;
    frameCounter = 0;
    // The first frame runs at once, after the resets above, so the first sample already has its
    // gain and step.
    AdvanceFrame();
    TakeFrame();
}

// Releases the instrument sequences so that they run on past their release points. Effects
// continue, and the sound lasts until the channel is muted or its owner stops rendering it.
void FamiBase::NoteOff(std::uint8_t note, std::uint8_t velocity) {
    IsOn = false;
    for (ModSequence* s : {&VolumeMod, &ArpeggioMod, &PitchMod, &DutyMod})
        if (s->Enabled) s->NoteOff();
}

void FamiBase::AdvanceFrame() {
    // Volume.
    if (VolumeMod.AdvanceFrame()) volume = VolumeMod.Value;
    if (VolumeEffect.AdvanceFrame()) volume = VolumeEffect.Value;
    currentVolume = volume;
    VolumeSlideEffect.AdvanceFrame();
    // The slide is applied before it grows, so it takes hold one frame late: volume 12 with a
    // slide value of -1 gives 12, 11, 10. The value stays in force until another one arrives.
    currentVolume += volumeSlide;
    volumeSlide += VolumeSlideEffect.Value;
    if (TremoloEffect.AdvanceFrame()) {
        // One number packs speed and depth: 71 is 4 * 16 + 7, so the counter moves 4 entries a
        // frame through row 7, which starts at 448.
        tremoloStep = TremoloEffect.Value / 16;
        tremoloDepth = (TremoloEffect.Value % 16) * 64;
    }
    currentVolume -= TremoloTable[static_cast<std::size_t>(Index1024(tremoloDepth + tremoloCounter))];
    tremoloCounter += tremoloStep;
    // Restarts at the beginning of the row and drops the excess; running on would read into the
    // next depth's row.
    if (tremoloCounter >= 64 || tremoloCounter < 0) tremoloCounter = 0;
    muted = currentVolume <= 0;
    currentVolume = std::min(currentVolume, 15);

    // Note.
    currentNote = Note;
    if (ArpeggioMod.Enabled) {
        // The result is ignored on purpose of the sum below: once the sequence has ended, its last
        // value still shifts the note.
        ArpeggioMod.AdvanceFrame();
        currentNote += ArpeggioMod.Value;
    }
    if (ArpeggioEffect.AdvanceFrame()) {
        // A value of 71 gives offsets 4 and 7, so successive frames play the note, 4 semitones
        // above and 7 above.
        arpeggioTable[1] = ArpeggioEffect.Value / 16;
        arpeggioTable[2] = ArpeggioEffect.Value % 16;
    }
    currentNote += arpeggioTable[static_cast<std::size_t>(arpeggioCounter)];
    arpeggioCounter = (arpeggioCounter + 1) % 3;

    // Pitch.
    currentPitch = PitchOf(currentNote);
    if (PitchMod.Enabled) {
        PitchMod.AdvanceFrame();
        currentPitch += PitchMod.Value;
    }
    if (PitchEffect.AdvanceFrame()) currentPitch += PitchEffect.Value;
    if (PitchSlideEffect.AdvanceFrame()) {
        const int v = PitchSlideEffect.Value;
        pitchSlideSpeed = v;
        pitchSlideTarget = v > 0 ? 2047 - currentPitch : currentPitch - 2047;
    }
    // The value packs speed and distance: 53 is 3 * 16 + 5, a move of 3 period units a frame
    // towards the note 5 semitones up. From period 253 that note lies at 189, so the target is
    // -64, reached in 22 steps.
    if (NoteUpEffect.AdvanceFrame()) {
        const int v = NoteUpEffect.Value;
        pitchSlideSpeed = v / 16;
        pitchSlideTarget = PitchOf(currentNote + v % 16) - currentPitch;
    }
    if (NoteDownEffect.AdvanceFrame()) {
        const int v = NoteDownEffect.Value;
        pitchSlideSpeed = v / 16;
        pitchSlideTarget = PitchOf(currentNote - v % 16) - currentPitch;
    }
    // The period is looked up afresh each frame, so pitchSlide is what carries a slide from one
    // frame to the next.
    currentPitch += pitchSlide;
    const int speed = std::abs(pitchSlideSpeed);
    // The sign of the target gives the direction, and min or max stops the slide exactly on it. A
    // zero target leaves the offset as it is.
    if (pitchSlideTarget > 0) pitchSlide = std::min(pitchSlide + speed, pitchSlideTarget);
    else if (pitchSlideTarget < 0) pitchSlide = std::max(pitchSlide - speed, pitchSlideTarget);
    if (VibratoEffect.AdvanceFrame()) {
        vibratoStep = VibratoEffect.Value / 16;
        vibratoDepth = (VibratoEffect.Value % 16) * 64;
    }
    currentPitch += VibratoTable[static_cast<std::size_t>(Index1024(vibratoDepth + vibratoCounter))];
    vibratoCounter += vibratoStep;
    if (vibratoCounter >= 64 || vibratoCounter < 0) vibratoCounter = 0;
    // Tested before the clamp, which would make a period that has run below zero look like a valid
    // 0. The upper bound is the last index of the 2048-entry step tables.
    if (currentPitch <= 0) muted = true;
    currentPitch = std::clamp(currentPitch, 0, 2047);

    // Duty.
    if (DutyMod.Enabled && DutyMod.AdvanceFrame()) currentDuty = DutyMod.Value * 8;
    // Duty is kept times 8, the start of a row in the pulse table. The noise channel tests bit
    // 0x80 of the same number, which a duty value of 16 sets.
    if (DutyEffect.AdvanceFrame()) currentDuty = DutyEffect.Value * 8;
}

void FamiBase::TakeFrame() {
    // Gain and step keep their old values while muted; Render returns 0 before using them.
    if (muted) return;
    gain = Volm2GainTable[static_cast<std::size_t>(std::clamp(currentVolume, 0, 15))];
    step = StepFor();
}

double FamiBase::Render() {
    frameCounter += framesPerSample;
    if (frameCounter > 1) {
        // Restarts from zero instead of keeping the fraction, so every frame after this begins on
        // a whole sample.
        frameCounter = 0;
        AdvanceFrame();
        TakeFrame();
    }
    // Returning before Wave also freezes the phase, so the wave resumes where it stopped.
    if (muted) return 0;
    return gain * Wave();
}

void FamiBase::Process(std::span<float> buffer) {
    for (float& s : buffer) s = static_cast<float>(Render());
}

const std::array<std::uint8_t, 32> NesPulse::WaveTable = {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0,
                                                          0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1};

void NesPulse::BuildStepTable(double sampleRate) {
    stepTable.resize(2048);
    // A cycle is 8 table entries, hence the factor. Period 253 at 44100 Hz advances about 0.08
    // entries per sample.
    for (int p = 0; p < 2048; ++p) stepTable[static_cast<std::size_t>(p)] = kPeriodClock * 8 / ((p + 1) * sampleRate);
}
double NesPulse::StepFor() const { return stepTable[static_cast<std::size_t>(currentPitch)]; }
void NesPulse::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    FamiBase::NoteOn(note, velocity);
    // Set again here because TakeFrame skips the step when the first frame is muted.
    step = StepFor();
    phase = 0;
}
double NesPulse::Wave() {
    // Rounds the duty down to the start of one of four rows, and the phase then picks one of the 8
    // entries in it.
    const int duty = std::clamp(currentDuty / 8, 0, 3) * 8;
    const double out = WaveTable[static_cast<std::size_t>(duty + static_cast<int>(phase) % 8)];
    phase = std::fmod(phase + step, 8.0);
    return out;
}

// One triangle cycle: entry 0 is 0, entry 16 is 1, entry 32 is 0 and entry 48 is -1.
const std::array<float, 64> NesTriangle::WaveTable = [] {
    std::array<float, 64> t{};
    for (int i = 0; i < 64; ++i)
        t[static_cast<std::size_t>(i)] = static_cast<float>(std::abs(std::fmod(i * 4.0 / 64 + 3, 4.0) - 2) - 1);
    return t;
}();

void NesTriangle::BuildStepTable(double sampleRate) {
    stepTable.resize(2048);
    for (int p = 0; p < 2048; ++p) stepTable[static_cast<std::size_t>(p)] = kPeriodClock * 64 / ((p + 1) * sampleRate);
}
double NesTriangle::StepFor() const { return stepTable[static_cast<std::size_t>(currentPitch)]; }
double NesTriangle::Wave() {
    phase = std::fmod(phase + step, 64.0);
    return WaveTable[static_cast<std::size_t>(phase)];
}

void NesNoise::BuildStepTable(double sampleRate) {
    for (int i = 0; i < 16; ++i)
        stepTable[static_cast<std::size_t>(i)] = ClockFreq / (PeriodTable[static_cast<std::size_t>(i)] + 1) /
                                                 sampleRate;
}
double NesNoise::StepFor() const {
    // The remainder of a negative number is negative in C++, so adding 16 and reducing again
    // brings -1 to 15. Key 15 then takes entry 0, the shortest period, and the keys repeat every
    // 16 notes.
    const int key = ((currentNote % 16) + 16) % 16;
    return stepTable[static_cast<std::size_t>(15 - key)];
}
double NesNoise::Wave() {
    noiseMode = (currentDuty & 0x80) ? 8 : 13;
    phase += step;
    // The register shifts at most once per sample, even where the step is larger than 1.
    if (phase > 1) {
        phase = 0;
        // The new bit 14 is bit 0 xor bit 1 for a shift of 13, or bit 0 xor bit 6 for a shift of
        // 8. From the initial 1 the first shift gives 0x4000.
        shiftReg = (((shiftReg << 14) ^ (shiftReg << noiseMode)) & 0x4000u) | (shiftReg >> 1);
    }
    return (shiftReg & 1) ? 1.0 : 0.0;
}

}  // namespace Dozud::Synth::FamiTracker
