/*
 * Turns elapsed time into a position in ticks and hands out the file's events as that position
 * passes them. Advancing adds to the position, then walks one index over the meta list and one
 * over the channel list. Tempo events come back through the sequencer's own subscription and set
 * the rates for later advances. The rates need both file and sample rate, so SetFile and Init each
 * rewind and recompute them, in either order.
 */
#include "synth/legacy/midi/MidiSequencer.h"

namespace Dozud::Synth::Sequencer {

namespace {
constexpr double kDefaultTempo = 500000;
}

MidiSequencer::MidiSequencer() {
    OnProcessMetaEvent.Subscribe([this](const MetaEvent& e) { MetaEventHandler(e); });
}

void MidiSequencer::ApplyTempo(double microsecondsPerBeat) {
    if (file_ == nullptr || microsecondsPerBeat <= 0) return;
    // With 480 ticks per beat at 44100 Hz, the default tempo gives 480 / (0.0441 * 500000), about
    // 0.0218 ticks per sample, and 960 ticks per second.
    ticksPerSample_ = file_->TicksPerBeat / (samplesPerMicrosecond_ * microsecondsPerBeat);
    ticksPerSecond_ = file_->TicksPerBeat / microsecondsPerBeat * microsecondPerSecond;
}

void MidiSequencer::Rewind() {
    ApplyTempo(kDefaultTempo);
    tick_ = 0;
    midiIndex_ = sysExIndex_ = metaIndex_ = 0;
}

void MidiSequencer::SetFile(const MidiFile* file) {
    file_ = file;
    Rewind();
}

void MidiSequencer::Init(double sampleRate) {
    samplesPerMicrosecond_ = sampleRate / microsecondPerSecond;
    Rewind();
}

void MidiSequencer::Reset() { Rewind(); }

void MidiSequencer::MetaEventHandler(const MetaEvent& metaEvent) {
    if (metaEvent.Type() != MetaEventType::Tempo || metaEvent.Data.size() < 3) return;
    ApplyTempo(metaEvent.Tempo());
}

void MidiSequencer::AdvanceTicks(double ticks) {
    if (file_ == nullptr) return;
    tick_ += ticks;
    // Meta events go before channel events, so a tempo due at the same tick as a note is in force
    // when the note's callback runs.
    const auto& metas = file_->MetaEvents;
    while (metaIndex_ < metas.size() && metas[metaIndex_].Tick <= tick_) OnProcessMetaEvent.Invoke(metas[metaIndex_++]);
    const auto& events = file_->MidiEvents;
    bool any = false;
    while (midiIndex_ < events.size() && events[midiIndex_].Tick <= tick_) {
        OnProcessMidiEvent.Invoke(events[midiIndex_++]);
        any = true;
    }
    if (any) OnEndOfFrameEvent.Invoke();
}

void MidiSequencer::SetTick(int t) {
    tick_ = t;
    if (file_ == nullptr) return;
    const auto& events = file_->MidiEvents;
    // The strict comparison leaves events at exactly t pending, so the next advance dispatches
    // them.
    midiIndex_ = 0;
    while (midiIndex_ < events.size() && events[midiIndex_].Tick < t) ++midiIndex_;
    const auto& metas = file_->MetaEvents;
    double tempo = kDefaultTempo;
    metaIndex_ = 0;
    while (metaIndex_ < metas.size() && metas[metaIndex_].Tick < t) {
        const MetaEvent& e = metas[metaIndex_++];
        // Accepts the same tempo events as MetaEventHandler and ApplyTempo do together, so seeking
        // to a tick and playing up to it agree on the speed.
        if (e.Type() == MetaEventType::Tempo && e.Data.size() >= 3 && e.Tempo() > 0) tempo = e.Tempo();
    }
    ApplyTempo(tempo);
}

}  // namespace Dozud::Synth::Sequencer
