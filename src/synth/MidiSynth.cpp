/*
 * Generates sine tones from MIDI messages. The public operations check and clamp their arguments
 * and queue a Command; Process takes the commands in order, Apply hands them to the Do methods,
 * and the active voices are then summed into the buffer. A voice slot sits in one of two lists
 * linked through Voice::next: DoNoteOn moves it from free to active, and Panic moves it back once
 * its envelope has finished. Channel settings live in arrays, and the Update methods work them
 * into each voice's gains and phase step, so the sample loop looks nothing up.
 */
#include "synth/MidiSynth.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Dozud::V3 {

namespace {

// MIDI data bytes are seven bits; a malformed file can still hand over more.
std::uint8_t Clamp7(std::uint8_t value) { return std::min<std::uint8_t>(value, 127); }

constexpr double TWO_PI = 2 * 3.14159265358979323846;

}  // namespace

// Turns levels into gains first, because each slope needs the gain of the stage before it; stage 0
// starts from the last level, which closes the cycle. With the defaults, level 120 gives (120 /
// 127)^2, about 0.893, reached from 0 in 0.01 s at about 89.3 per second. Durations must not be
// zero, as they divide.
void MidiSynth::EnvelopeConfig::Reset(const Table& table) {
    for (int i = 0; i < 4; ++i) {
        gains[i] = table.volm2Gain[std::min<std::uint8_t>(levels[i], 127)];
    }
    for (int i = 0; i < 4; ++i) {
        const float previous = gains[i == 0 ? 3 : i - 1];
        gainsPerSecond[i] = (gains[i] - previous) / durations[i];
    }
}

// Starts from the final level, the same value Reset used for the first slope, so stage 0 ends on
// its target. Resetting the flags and time is what makes a reused voice slot play again.
void MidiSynth::Envelope::On() {
    stage = 0;
    isOff = false;
    isFinished = false;
    time = 0;
    duration = config->durations[0];
    gainsPerSecond = config->gainsPerSecond[0];
    gain = config->gains[3];
}

void MidiSynth::Envelope::Off() {
    isOff = true;
    if (stage <= 2) {
        // Release from wherever the gain is, at the release rate.
        stage = 3;
        // The shortened duration lets the fixed release rate end exactly at the final level: from
        // gain 0.31 at about -62 per second it takes 0.005 s instead of 0.01. A slope that does
        // not fall gets duration 0 and finishes on the next advance. In stage 3 setting isOff is
        // enough, because the sustain was entered with the release slope already loaded.
        time = 0;
        gainsPerSecond = config->gainsPerSecond[3];
        duration = gainsPerSecond < 0 ? (config->gains[3] - gain) / gainsPerSecond : 0;
    }
}

void MidiSynth::Envelope::AdvanceTime(float delta) {
    if (isFinished || (stage == 3 && !isOff)) return;
    time += delta;
    gain += gainsPerSecond * delta;
    // The stage only moves forward, so this ends after at most four rounds.
    while (time > duration) {
        if (stage >= 3) {
            isFinished = true;
            stage = 4;
            gain = config->gains[3];
            return;
        }
        const float target = config->gains[stage];
        // The overshoot carries into the next stage, so timing does not depend on the step size.
        // With the defaults, time 0.012 in stage 0 becomes 0.002 in stage 1, and the gain is 0.893
        // - 0.002 x 6.7, about 0.88.
        time -= duration;
        ++stage;
        duration = config->durations[stage];
        gainsPerSecond = config->gainsPerSecond[stage];
        if (stage == 3 && !isOff) {
            // Sustain: hold the level exactly until the note is released.
            gain = target;
            time = 0;
            return;
        }
        gain = target + time * gainsPerSecond;
    }
}

MidiSynth::MidiSynth(const Table& table, float sampleRate, int voiceCount)
    : table_(table), sampleRate_(sampleRate), sampleRateRecip_(1.0 / sampleRate), voiceCount_(voiceCount) {
    if (!(sampleRate > 0) || !std::isfinite(sampleRate)) {
        throw std::invalid_argument("MidiSynth: sample rate must be positive, got " + std::to_string(sampleRate));
    }
    // Must come before the resize below, where a negative count would convert to a huge unsigned
    // size.
    if (voiceCount < 0) {
        throw std::invalid_argument("MidiSynth: voice count must not be negative, got " + std::to_string(voiceCount));
    }
    envelopeConfig_.Reset(table_);
    voices_.resize(static_cast<std::size_t>(voiceCount));
    // Each envelope points at this object's own config, so voices added to the pool later would
    // need the pointer set too; On dereferences it without a check.
    for (Voice& voice : voices_) voice.envelope.config = &envelopeConfig_;
    DoReset();
}

MidiSynth::MidiSynth(float sampleRate, int voiceCount) : MidiSynth(Table(), sampleRate, voiceCount) {}

void MidiSynth::Push(const Command& command) {
    DrainWarnings();
    commands_.Push(command, command.kind == Command::Kind::NoteOn);
}

void MidiSynth::NoteOff(int channel, std::uint8_t note, std::uint8_t velocity) {
    // Checked before the cast to eight bits, which would otherwise turn channel 256 into channel
    // 0.
    if (channel < 0 || channel >= CHANNEL_COUNT || channel == DRUM_CHANNEL) return;
    Push({Command::Kind::NoteOff, static_cast<std::uint8_t>(channel), Clamp7(note), 0, 0});
}

void MidiSynth::NoteOn(int channel, std::uint8_t note, std::uint8_t velocity) {
    if (channel < 0 || channel >= CHANNEL_COUNT || channel == DRUM_CHANNEL) return;
    Push({Command::Kind::NoteOn, static_cast<std::uint8_t>(channel), Clamp7(note), Clamp7(velocity), 0});
}

void MidiSynth::Controller(int channel, std::uint8_t controller, std::uint8_t value) {
    if (channel < 0 || channel >= CHANNEL_COUNT) return;
    if (controller != 7 && controller != 10 && controller != 11) return;
    Push({Command::Kind::Controller, static_cast<std::uint8_t>(channel), controller, Clamp7(value), 0});
}

void MidiSynth::ProgramChange(int, std::uint8_t) {}

// Only the upper seven bits are used, giving 128 bend steps; 64 is the centre, with factor 1.
void MidiSynth::PitchBend(int channel, std::uint8_t, std::uint8_t msb) {
    if (channel < 0 || channel >= CHANNEL_COUNT) return;
    Push({Command::Kind::PitchBend, static_cast<std::uint8_t>(channel), Clamp7(msb), 0, 0});
}

void MidiSynth::Reset() { Push({Command::Kind::Reset, 0, 0, 0, 0}); }

void MidiSynth::SetVolume(float volume) { Push({Command::Kind::SetVolume, 0, 0, 0, volume}); }

void MidiSynth::DrainWarnings() {
    commands_.Flush();
    commands_.ReportDrops();
    while (const Warning* next = warnings_.Front()) {
        // Copied first, so that nothing is read from the ring after Pop.
        const Warning warning = *next;
        warnings_.Pop();
        switch (warning.kind) {
            case Warning::Kind::NoFreeVoice:
                Systemf::Log::Warning(
                    Systemf::Format("Not enough notes active {0} free {1}", warning.active, warning.free));
                break;
        }
    }
    // Reading and clearing in one atomic step keeps a loss that the audio thread counts at the
    // same moment.
    if (const int lost = lostWarnings_.exchange(0, std::memory_order_relaxed); lost > 0) {
        Systemf::Log::Warning(Systemf::Format("MidiSynth: {0} more warnings were lost", lost));
    }
}

void MidiSynth::Apply(const Command& c) noexcept {
    switch (c.kind) {
        case Command::Kind::NoteOn: DoNoteOn(c.channel, c.a, c.b); break;
        case Command::Kind::NoteOff: DoNoteOff(c.channel, c.a); break;
        case Command::Kind::Controller: DoController(c.channel, c.a, c.b); break;
        case Command::Kind::PitchBend: DoPitchBend(c.channel, c.a); break;
        case Command::Kind::Reset: DoReset(); break;
        case Command::Kind::SetVolume:
            // 0 dB gives 1 and -20 dB gives 0.1.
            masterGain_ = static_cast<float>(Table::Db2Gain(c.value));
            // Sounding voices keep their gains until their channel's next update,
            // as in the SoundFont synthesizer.
            break;
    }
}

void MidiSynth::DoReset() noexcept {
    channelPans_.fill(64);
    channelVolumes_.fill(100);
    channelExpressions_.fill(127);
    channelPitchBends_.fill(64);
    // Chains the whole pool into the free list: three voices get next 1, 2 and -1. Sounding voices
    // are cut without a release, and masterGain_ is kept.
    for (int i = 0; i < voiceCount_; ++i) voices_[i].next = i + 1 < voiceCount_ ? i + 1 : -1;
    firstFreeVoice_ = voiceCount_ > 0 ? 0 : -1;
    firstActiveVoice_ = -1;
}

void MidiSynth::DoNoteOn(int channel, std::uint8_t note, std::uint8_t velocity) noexcept {
    if (velocity == 0) {
        DoNoteOff(channel, note);
        return;
    }
    if (firstFreeVoice_ < 0) {
        Warning warning{Warning::Kind::NoFreeVoice, CountVoices(firstActiveVoice_), CountVoices(firstFreeVoice_)};
        if (!warnings_.TryPush(warning)) lostWarnings_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const int i = firstFreeVoice_;
    Voice& voice = voices_[i];
    firstFreeVoice_ = voice.next;
    voice.next = firstActiveVoice_;
    firstActiveVoice_ = i;

    voice.note = note;
    voice.velocity = velocity;
    voice.channel = channel;
    voice.time = 0;
    voice.phase = 0;
    voice.envelope.On();
    // Both updates read the note, velocity and channel stored above, so they come last.
    UpdateVoicePitch(i);
    UpdateVoiceGain(i);
}

// Releases every voice holding this key, since a repeated note-on takes a second voice. The voices
// stay in the active list until their release has run out and Panic collects them.
void MidiSynth::DoNoteOff(int channel, std::uint8_t note) noexcept {
    for (int i = firstActiveVoice_; i >= 0; i = voices_[i].next) {
        Voice& voice = voices_[i];
        if (voice.channel == channel && voice.note == note) voice.envelope.Off();
    }
}

void MidiSynth::DoController(int channel, std::uint8_t controller, std::uint8_t value) noexcept {
    switch (controller) {
        case 7: channelVolumes_[channel] = value; break;
        case 10: channelPans_[channel] = value; break;
        case 11: channelExpressions_[channel] = value; break;
        default: return;
    }
    UpdateChannelGain(channel);
}

void MidiSynth::DoPitchBend(int channel, std::uint8_t msb) noexcept {
    channelPitchBends_[channel] = msb;
    UpdateChannelPitch(channel);
}

void MidiSynth::UpdateVoiceGain(int i) noexcept {
    Voice& voice = voices_[i];
    const int c = voice.channel;
    // Volume and expression act as squares, velocity linearly. Master gain 1, volume 100,
    // expression 127 and velocity 127 give about 0.62, which pan 64 splits into about 0.436 left
    // and 0.441 right.
    const float gain = masterGain_ * table_.volm2Gain[channelVolumes_[c]] * table_.volm2Gain[channelExpressions_[c]] *
                       voice.velocity * Table::VelcRecip;
    voice.gainLeft = gain * table_.pan2Left[channelPans_[c]];
    voice.gainRight = gain * table_.pan2Right[channelPans_[c]];
}

void MidiSynth::UpdateChannelGain(int channel) noexcept {
    for (int i = firstActiveVoice_; i >= 0; i = voices_[i].next) {
        if (voices_[i].channel == channel) UpdateVoiceGain(i);
    }
}

void MidiSynth::UpdateVoicePitch(int i) noexcept {
    Voice& voice = voices_[i];
    // Note 69 with bend 64 is 440 Hz, a step of about 0.00917 cycles at 48000 Hz; bend 127 raises
    // it to about 466 Hz. The phase is left alone, so a bend causes no jump in the wave.
    voice.freq = table_.bend2Pitch[channelPitchBends_[voice.channel]] * table_.note2Freq[voice.note];
    voice.phaseStep = voice.freq * sampleRateRecip_;
}

void MidiSynth::UpdateChannelPitch(int channel) noexcept {
    for (int i = firstActiveVoice_; i >= 0; i = voices_[i].next) {
        if (voices_[i].channel == channel) UpdateVoicePitch(i);
    }
}

int MidiSynth::CountVoices(int i) const {
    int count = 0;
    // Bounded by the pool size, so a damaged link can never loop forever.
    while (i >= 0 && i < voiceCount_ && count <= voiceCount_) {
        ++count;
        i = voices_[i].next;
    }
    return count;
}

void MidiSynth::Panic() noexcept {
    int previous = -1;
    int i = firstActiveVoice_;
    while (i >= 0) {
        Voice& voice = voices_[i];
        // Saved before the slot is relinked, since voice.next will then lead into the free list.
        // The variable previous moves on only past voices that stay, so neighbouring finished
        // voices unlink correctly.
        const int next = voice.next;
        if (voice.envelope.isFinished) {
            if (previous < 0) firstActiveVoice_ = next;
            else voices_[previous].next = next;
            voice.next = firstFreeVoice_;
            firstFreeVoice_ = i;
        } else {
            previous = i;
        }
        i = next;
    }
}

void MidiSynth::Process(std::span<float> buffer) {
    while (const Command* command = commands_.Front()) {
        Apply(*command);
        commands_.Pop();
    }

    // Voices add to the buffer, so it must start at zero; with none active this yields silence. An
    // odd last sample also stays zero, as frames rounds down.
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    const std::size_t frames = buffer.size() / 2;
    const float delta = static_cast<float>(sampleRateRecip_);
    float* out = buffer.data();
    int active = 0;
    for (int i = firstActiveVoice_; i >= 0; i = voices_[i].next) {
        Voice& voice = voices_[i];
        if (voice.envelope.isFinished) continue;
        ++active;
        Envelope& envelope = voice.envelope;
        double phase = voice.phase;
        const double step = voice.phaseStep;
        const float left = voice.gainLeft;
        const float right = voice.gainRight;
        for (std::size_t f = 0; f < frames; ++f) {
            const float gain = envelope.gain;
            envelope.AdvanceTime(delta);
            const float s = static_cast<float>(std::sin(TWO_PI * phase));
            phase += step;
            // Subtracting the floor instead of 1 also handles steps longer than a whole cycle, and
            // a small phase keeps the sine precise over long notes.
            if (phase >= 1.0) phase -= std::floor(phase);
            out[2 * f] += gain * s * left;
            out[2 * f + 1] += gain * s * right;
        }
        voice.phase = phase;
        voice.time += static_cast<double>(frames) * sampleRateRecip_;
    }
    Panic();
    publishedActive_.store(active, std::memory_order_relaxed);
}

}  // namespace Dozud::V3
