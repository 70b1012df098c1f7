/*
 * Turns MIDI operations into voices and renders them. NoteOn matches key and velocity against the
 * preset's zones, prepares a complete voice for each match and queues it with a StartVoice
 * command; controllers and pitch bend update the channel state and queue small commands. Process
 * takes back faded voices, applies the queue in order, then renders the active and fading lists in
 * groups. The lists are chains of slot indices through Voice::next that end in -1, so a slot must
 * never be in two of them. ApplyReset builds them before the first Process.
 */
#include "synth/Sf2Synth.h"

#include <algorithm>
#include <stdexcept>

#include "synth/Sf2VoiceGroup.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Dozud::V3 {

namespace {

// Clamps instead of masking, so a value out of range stays at the top of the scale: 200 becomes
// 127, where masking would give 72. The results index the gain and pitch tables.
std::uint8_t Data7(std::uint8_t value) { return value > 127 ? 127 : value; }

}  // namespace

Sf2Synth::Sf2Synth(std::shared_ptr<const Sf2File> file, float sampleRate, int voiceCount, Options options)
    : Sf2Synth(std::move(file), Table(sampleRate), voiceCount, options) {}

Sf2Synth::Sf2Synth(std::shared_ptr<const Sf2File> file, const Table& table, int voiceCount, Options options)
    : file_(std::move(file)),
      table_(table),
      voiceCount_(std::max(voiceCount, MIN_VOICE_COUNT)),
      voices_(static_cast<std::size_t>(voiceCount_ + FADE_VOICE_COUNT)),
      quality_(options.quality),
      groupVoices_(options.groupVoices),
      wideGroups_(options.groupVoices && options.wideGroups && options.quality == Sf2Quality::AsDesigned &&
                  WideVoiceGroupsAvailable()),
      liveControls_(CHANNEL_COUNT),
      queue_(options.commands, options.voiceStarts),
      warnings_(options.warnings) {
    // Must come before the lines below, which all read the bank.
    if (!file_) throw std::invalid_argument("Sf2Synth needs a SoundFont bank, got none");
    if (quality_ == Sf2Quality::Standard) FindLiveSources();
    // Pool slots come first and fade slots after them: with 128 voices, slots 0 to 127 play notes
    // and 128 to 143 fade stolen ones.
    for (int i = 0; i < voiceCount_ + FADE_VOICE_COUNT; ++i) voices_[i].Init(i, file_->data, table_);
    ResetChannels();
    ApplyReset();
}

// ---- main thread ----

void Sf2Synth::FindLiveSources() {
    // Bit 7 of a source tells a MIDI controller from a general source, and the low seven bits are
    // its index: 0x0081 marks controller 1, 0x000D the channel pressure.
    auto note = [this](std::uint16_t source) {
        if (!Sf2Modulation::IsLive(source)) return;
        const std::uint16_t index = source & 0x7F;
        if (source & 0x80) {
            liveCc_.set(index);
        } else if (index == 13) {
            livePressure_ = true;
        } else if (index == 10) {
            livePolyPressure_ = true;
        } else if (index == 14) {
            livePitchWheel_ = true;
        }
    };
    // Both sources count, since a change in either one changes what the modulator adds.
    auto scan = [&](std::span<const Sf2Modulator> mods) {
        for (const Sf2Modulator& m : mods) {
            if (!Sf2Modulation::Usable(m)) continue;
            note(m.src);
            note(m.amtSrc);
        }
    };
    // The marks are a union over the defaults and the whole bank, so a program change never has to
    // recompute them. The price is that a controller read by one instrument is sent for every
    // channel.
    scan(Sf2Modulation::Defaults());
    for (const Sf2Preset& p : file_->presets) {
        scan(p.globalMods);
        for (const Sf2PresetZone& z : p.presetZones) scan(z.mods);
    }
    for (const Sf2Instrument& i : file_->instruments) {
        scan(i.globalMods);
        for (const Sf2InstrumentZone& z : i.instrumentZones) scan(z.mods);
    }
}

void Sf2Synth::BuildModulation(const Sf2Preset& preset, const Sf2PresetZone& pz, const Sf2Instrument& instrument,
                               const Sf2InstrumentZone& iz, const Channel& c, std::uint8_t note, std::uint8_t velocity,
                               Sf2NoteModulation& out) const {
    // Instrument level: its local zone's modulators supersede its global
    // zone's, which supersede the defaults; the preset level adds on top.
    Sf2ModulatorList list;
    list.SetDefaults();
    list.Override(instrument.globalMods);
    list.Override(iz.mods);
    // This list does not get the defaults: Add would then count them a second time.
    Sf2ModulatorList presetLevel;
    presetLevel.Override(preset.globalMods);
    presetLevel.Override(pz.mods);
    list.Add(presetLevel);
    list.Evaluate(c.controls, note, velocity, out.deltas, out.live);
}

// Assigning a fresh Channel also clears the channel's ignoreProgramChange, while the master gain
// stays. Channels start on the first sorted preset, except the drum channel, which looks for bank
// 128; a negative result there makes NoteOn return without a voice.
void Sf2Synth::ResetChannels() {
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        Channel& c = channels_[i];
        c = Channel{};
        if (i == DRUM_CHANNEL) {
            c.bank = 128;
            c.presetIndex = file_->FindPreset(128, 0);
        }
    }
}

// In the standard model both sides are equal here, because the pan travels beside the gains to
// SetChannelGains; applying it here as well would pan the voice twice.
void Sf2Synth::ChannelBaseGains(const Channel& c, float& left, float& right) const {
    const float common = masterGain_ * table_.volm2Gain[c.volume] * table_.volm2Gain[c.expression];
    // The standard model pans each voice by the channel's and the zone's pan together.
    left = quality_ == Sf2Quality::Standard ? common : common * table_.pan2Left[c.pan];
    right = quality_ == Sf2Quality::Standard ? common : common * table_.pan2Right[c.pan];
}

void Sf2Synth::Push(const Command& command) { queue_.Push(command); }

// Sends the finished gains rather than the change, so the audio thread needs no copy of volume or
// expression. The note field carries the pan.
void Sf2Synth::PushChannelGain(int channel) {
    Command c;
    c.type = Command::Type::ChannelGain;
    c.channel = channel;
    ChannelBaseGains(channels_[channel], c.left, c.right);
    c.note = channels_[channel].pan;
    Push(c);
}

void Sf2Synth::NoteOff(int channel, std::uint8_t note, std::uint8_t velocity) {
    if (!ValidChannel(channel)) return;
    Command c;
    c.type = Command::Type::NoteOff;
    c.channel = channel;
    c.note = note;
    Push(c);
}

void Sf2Synth::NoteOn(int channel, std::uint8_t note, std::uint8_t velocity) {
    if (!ValidChannel(channel)) return;
    // Releases the same key first, so that repeated notes do not pile up held voices. The queue
    // keeps its order, so this release is applied before the new voices are in the active list and
    // cannot touch them. A note-on with velocity 0 ends here as a plain release.
    NoteOff(channel, note, 0);
    if (velocity == 0) return;
    const Channel& c = channels_[channel];
    // Channel 9 of a bank without drums (preset -1) stays silent.
    if (c.presetIndex < 0 || static_cast<std::size_t>(c.presetIndex) >= file_->presets.size()) return;
    const Sf2Preset& preset = file_->presets[static_cast<std::size_t>(c.presetIndex)];
    float baseLeft, baseRight;
    ChannelBaseGains(c, baseLeft, baseRight);
    const float pitch = table_.bend2Pitch[c.pitchBend];
    // All voices of one note share this number, by which EndExclusiveClass spares them when a
    // sibling starts.
    const std::uint32_t noteId = ++nextNoteId_;
    // Each matching pair of a preset zone and an instrument zone starts its own voice: two preset
    // zones whose instruments match with two zones each give four.
    for (const Sf2PresetZone& pz : preset.presetZones) {
        if (!pz.zone.Contains(note, velocity)) continue;
        const Sf2Instrument& instrument = file_->instruments[static_cast<std::size_t>(pz.instrument)];
        for (const Sf2InstrumentZone& iz : instrument.instrumentZones) {
            if (!iz.zone.Contains(note, velocity)) continue;
            const Sf2Zone applied = Sf2File::GetAppliedZone(instrument.GlobalZone(), iz.zone, preset.GlobalZone(),
                                                            pz.zone);
            Voice voice;
            // The id 0 is provisional; ApplyStartVoice sets the real slot number once one is
            // taken.
            voice.Init(0, file_->data, table_);
            voice.note = note;
            voice.velocity = velocity;
            voice.channel = channel;
            voice.quality = quality_;
            voice.noteId = noteId;
            const Sf2File::SampleHeader& header = file_->sampleHeaders[static_cast<std::size_t>(iz.sampleHeader)];
            if (quality_ == Sf2Quality::Standard) {
                Sf2NoteModulation modulation;
                BuildModulation(preset, pz, instrument, iz, c, note, velocity, modulation);
                voice.On(header, applied, &modulation);
            } else {
                voice.On(header, applied);
            }
            voice.channelPitch = pitch;
            voice.SetChannelGains(baseLeft, baseRight, c.pan);
            Command start;
            start.type = Command::Type::StartVoice;
            queue_.Push(start, voice, true);
        }
    }
}

void Sf2Synth::PushControl(int channel, Command::Control control, std::uint8_t index, std::uint8_t value) {
    Command c;
    c.type = Command::Type::ChannelControl;
    c.channel = channel;
    c.control = control;
    c.note = index;
    c.value = value;
    Push(c);
}

void Sf2Synth::Controller(int channel, std::uint8_t controller, std::uint8_t value) {
    if (!ValidChannel(channel)) return;
    // Ignored rather than clamped: clamping would move controller 127 instead, and a larger number
    // would index past the 128 bits of liveCc_.
    if (controller > 127) return;
    Channel& c = channels_[channel];
    value = Data7(value);
    // Stored even when no modulator follows it live, because BuildModulation reads the controls
    // for each later note. The audio thread hears of it only when a sounding voice could react.
    c.controls.cc[controller] = value;
    if (liveCc_.test(controller)) PushControl(channel, Command::Control::Cc, controller, value);
    // Volume, pan and expression change the channel gains whether or not a modulator reads them
    // too, so one move can queue two commands.
    switch (controller) {
        case 7: c.volume = value; break;
        case 10: c.pan = value; break;
        case 11: c.expression = value; break;
        default: return;
    }
    PushChannelGain(channel);
}

void Sf2Synth::ChannelPressure(int channel, std::uint8_t value) {
    if (!ValidChannel(channel)) return;
    channels_[channel].controls.channelPressure = Data7(value);
    if (livePressure_) PushControl(channel, Command::Control::ChannelPressure, 0, Data7(value));
}

void Sf2Synth::PolyPressure(int channel, std::uint8_t note, std::uint8_t value) {
    if (!ValidChannel(channel)) return;
    note &= 0x7F;
    channels_[channel].controls.polyPressure[note] = Data7(value);
    if (livePolyPressure_) PushControl(channel, Command::Control::PolyPressure, note, Data7(value));
}

void Sf2Synth::ProgramChange(int channel, std::uint8_t program) {
    if (!ValidChannel(channel)) return;
    Channel& c = channels_[channel];
    if (ignoreProgramChange || c.ignoreProgramChange) return;
    c.program = program;
    // When the bank has no such preset the program number is still recorded, but the channel keeps
    // its former preset and goes on sounding.
    const int index = file_->FindPreset(c.bank, program);
    if (index >= 0) c.presetIndex = index;
}

void Sf2Synth::PitchBend(int channel, std::uint8_t lsb, std::uint8_t msb) {
    if (!ValidChannel(channel)) return;
    Channel& c = channels_[channel];
    c.pitchBend = Data7(msb);
    // The full wheel has 14 bits: MSB 64 with LSB 0 gives 8192, the centre. The pitch factor below
    // comes from the MSB alone, while modulators read the whole value.
    c.controls.pitchWheel = static_cast<std::uint16_t>(Data7(msb) << 7 | Data7(lsb));
    Command command;
    command.type = Command::Type::ChannelPitch;
    command.channel = channel;
    command.left = table_.bend2Pitch[c.pitchBend];
    command.value = c.controls.pitchWheel;
    Push(command);
}

void Sf2Synth::Reset() {
    // The channel state resets at once, the voices only when the audio thread reaches the command.
    // Notes queued before it are dropped with the rest, and notes queued after it play.
    ResetChannels();
    Command c;
    c.type = Command::Type::Reset;
    Push(c);
}

// Only stored here: sounding voices keep their gains until their channel next sends a ChannelGain
// command, while new notes read it at once.
void Sf2Synth::SetVolume(float volume) { masterGain_ = static_cast<float>(Table::Db2Gain(volume)); }

void Sf2Synth::Panic() {
    queue_.Flush();
    // Pairs with the exchange in Process. Several calls before one buffer merge into a single
    // reclaim.
    reclaimRequested_.store(true, std::memory_order_release);
}

void Sf2Synth::SetChannelIgnoreProgramChange(int channel, bool ignore) {
    if (ValidChannel(channel)) channels_[channel].ignoreProgramChange = ignore;
}

void Sf2Synth::DrainWarnings() {
    warnings_.Drain();
    queue_.Flush();
    queue_.ReportDrops();
}

int Sf2Synth::CountVoices(int first) const {
    int n = 0;
    // The bound ends the walk even if the links form a loop: with 128 voices it stops at 129, a
    // count no sound list can reach.
    for (int i = first; i != -1 && n <= voiceCount_; i = voices_[i].next) ++n;
    return n;
}

// ---- audio thread ----

void Sf2Synth::ApplyReset() {
    // Relinks every slot without looking at what it plays, so sounding and fading voices stop at
    // once, with no fade. The constructor calls this too, before any audio thread can run Process.
    for (int i = 0; i < voiceCount_; ++i) voices_[i].next = i + 1 < voiceCount_ ? i + 1 : -1;
    firstFreeVoice_ = 0;
    firstActiveVoice_ = -1;
    const int slots = voiceCount_ + FADE_VOICE_COUNT;
    for (int i = voiceCount_; i < slots; ++i) voices_[i].next = i + 1 < slots ? i + 1 : -1;
    firstFreeFade_ = voiceCount_;
    firstFadingVoice_ = -1;
    for (Sf2ControllerState& controls : liveControls_) controls.Reset();
}

void Sf2Synth::UpdateChannelModulators(int channel) {
    const Sf2ControllerState& controls = liveControls_[static_cast<std::size_t>(channel)];
    // Walks the active list only, so a stolen voice in a fade slot keeps the modulation it had
    // when it was copied.
    for (int i = firstActiveVoice_; i != -1; i = voices_[i].next) {
        Voice& v = voices_[i];
        if (v.channel == channel && v.live.count > 0 && !v.IsFinished()) v.UpdateModulators(controls);
    }
}

void Sf2Synth::ApplyControl(const Command& c) {
    Sf2ControllerState& controls = liveControls_[static_cast<std::size_t>(c.channel)];
    const auto value = static_cast<std::uint8_t>(c.value);
    switch (c.control) {
        case Command::Control::Cc: controls.cc[c.note & 0x7F] = value; break;
        case Command::Control::ChannelPressure: controls.channelPressure = value; break;
        case Command::Control::PolyPressure: controls.polyPressure[c.note & 0x7F] = value; break;
    }
    UpdateChannelModulators(c.channel);
}

void Sf2Synth::ReclaimFaded() {
    int previous = -1;
    for (int i = firstFadingVoice_; i != -1;) {
        Voice& v = voices_[i];
        // Read before the slot is relinked, since v.next is about to point into the free list. For
        // the same reason previous moves on only past slots that stay.
        const int next = v.next;
        if (v.IsFinished()) {
            (previous == -1 ? firstFadingVoice_ : voices_[previous].next) = next;
            v.next = firstFreeFade_;
            firstFreeFade_ = i;
        } else {
            previous = i;
        }
        i = next;
    }
}

void Sf2Synth::ApplyReclaim() {
    int previous = -1;
    int i = firstActiveVoice_;
    while (i != -1) {
        Voice& v = voices_[i];
        const int next = v.next;
        if (v.IsFinished()) {
            if (previous == -1) {
                firstActiveVoice_ = next;
            } else {
                voices_[previous].next = next;
            }
            // The freed slot becomes the head of the free list, so it is the first one TakeVoice
            // hands out again.
            v.next = firstFreeVoice_;
            firstFreeVoice_ = i;
        } else {
            previous = i;
        }
        i = next;
    }
}

// Returns a slot that is in no list, and the caller must link it. Finished voices stay active
// until a reclaim, so the stolen one may already be silent; it then needs no fade slot.
int Sf2Synth::TakeVoice() {
    if (firstFreeVoice_ != -1) {
        const int i = firstFreeVoice_;
        firstFreeVoice_ = voices_[i].next;
        return i;
    }
    // Steal the oldest: the active list runs from the newest voice to the oldest.
    int previous = -1;
    int i = firstActiveVoice_;
    if (i == -1) return -1;
    while (voices_[i].next != -1) {
        previous = i;
        i = voices_[i].next;
    }
    // With no predecessor the stolen voice was the only active one, so the list becomes empty.
    if (previous == -1) {
        firstActiveVoice_ = -1;
    } else {
        voices_[previous].next = -1;
    }
    // The stolen note goes on in a fade slot for a few milliseconds.
    if (firstFreeFade_ != -1 && !voices_[i].IsFinished()) {
        const int f = firstFreeFade_;
        firstFreeFade_ = voices_[f].next;
        Voice& faded = voices_[f];
        // Copied now because the caller overwrites the slot. The copy brings along the old id and
        // link, so both are set again afterwards.
        faded = voices_[i];
        faded.id = f;
        faded.Fade();
        faded.next = firstFadingVoice_;
        firstFadingVoice_ = f;
    }
    return i;
}

void Sf2Synth::EndExclusiveClass(const Voice& started) {
    // A hi-hat that closes ends the open one: other notes of the class on the
    // channel fade out; the new note's own voices stay.
    for (int i = firstActiveVoice_; i != -1; i = voices_[i].next) {
        Voice& v = voices_[i];
        // The note number test matters when one note starts several voices of the class: those
        // started just before are already in the list and would otherwise be faded by their
        // sibling.
        if (v.channel == started.channel && v.exclusiveClass == started.exclusiveClass && v.noteId != started.noteId &&
            !v.IsFinished()) {
            v.Fade();
        }
    }
}

void Sf2Synth::ApplyStartVoice(const Voice& prepared) {
    if (prepared.exclusiveClass != 0) EndExclusiveClass(prepared);
    const int i = TakeVoice();
    if (i == -1) return;
    Voice& v = voices_[i];
    // Overwrites the id and the link as well, so these are set only after the copy.
    v = prepared;
    v.id = i;
    // The voice's place in the 256-frame control grid: at frame 1000 it is 1000 - 768 = 232.
    v.controlOffset = static_cast<std::int32_t>(frameClock_ & 255u);
    // Linking at the head keeps the list ordered from newest to oldest, which TakeVoice relies on
    // to find the oldest at the tail.
    v.next = firstActiveVoice_;
    firstActiveVoice_ = i;
}

void Sf2Synth::ApplyCommands() {
    while (const Command* command = queue_.Front()) {
        // Copied before Pop, which gives the entry back to the main thread for reuse.
        const Command c = *command;
        queue_.Pop();
        switch (c.type) {
            case Command::Type::NoteOff:
                for (int i = firstActiveVoice_; i != -1; i = voices_[i].next) {
                    Voice& v = voices_[i];
                    if (v.channel == c.channel && v.note == c.note) v.Off();
                }
                break;
            case Command::Type::StartVoice:
                if (const Voice* prepared = queue_.FrontPayload()) {
                    // ApplyStartVoice copies the voice, so the payload may be released only after
                    // it returns.
                    ApplyStartVoice(*prepared);
                    queue_.PopPayload();
                }
                break;
            case Command::Type::ChannelGain:
                for (int i = firstActiveVoice_; i != -1; i = voices_[i].next) {
                    Voice& v = voices_[i];
                    if (v.channel != c.channel) continue;
                    v.SetChannelGains(c.left, c.right, c.note);
                }
                break;
            case Command::Type::ChannelPitch:
                for (int i = firstActiveVoice_; i != -1; i = voices_[i].next) {
                    if (voices_[i].channel == c.channel) voices_[i].channelPitch = c.left;
                }
                // Kept even when no modulator reads the wheel, so the stored state stays complete;
                // only the walk over the voices is skipped.
                liveControls_[static_cast<std::size_t>(c.channel)].pitchWheel = c.value;
                if (livePitchWheel_) UpdateChannelModulators(c.channel);
                break;
            case Command::Type::ChannelControl: ApplyControl(c); break;
            case Command::Type::Reset: ApplyReset(); break;
        }
    }
}

void Sf2Synth::Process(std::span<float> buffer) noexcept {
    // Reclaim first, so that the notes queued since start in freed slots
    // rather than steal.
    if (reclaimRequested_.exchange(false, std::memory_order_acq_rel)) ApplyReclaim();
    ReclaimFaded();
    ApplyCommands();
    int active = 0;
    int sounding = 0;
    std::array<Voice*, VOICE_GROUP_SIZE> group{};
    int grouped = 0;
    std::array<Voice*, WIDE_GROUP_SIZE> wide{};
    int widened = 0;
    // The buffer holds two floats a frame: 1024 floats are 512 frames.
    const int frames = static_cast<int>(buffer.size() / 2);
    // A buffer longer than the lane sums can hold is rendered without them, and their mixing step
    // at the end is skipped too.
    Sf2LaneSums* sums = frames <= Sf2LaneSums::MAX_FRAMES ? &laneSums_ : nullptr;
    const bool renderWide = wideGroups_ && frames <= Sf2WideLaneSums::MAX_FRAMES;
    auto renderInFours = [&](Voice& v) {
        group[grouped++] = &v;
        if (grouped == VOICE_GROUP_SIZE) {
            ProcessVoiceGroup(group, buffer, warnings_, sums);
            grouped = 0;
        }
    };
    auto render = [&](Voice& v) {
        ++sounding;
        if (!groupVoices_) {
            v.Process(buffer, warnings_);
            return;
        }
        if (!renderWide) {
            renderInFours(v);
            return;
        }
        wide[widened++] = &v;
        if (widened == WIDE_GROUP_SIZE) {
            if (FitsWideGroup(wide)) {
                ProcessWideVoiceGroup(wide, buffer, warnings_, wideSums_);
            } else {
                // Voices that cannot share a wide group go on in fours. Sixteen may not fill the
                // last four exactly, so some can wait in group until later voices or the end of
                // the buffer.
                for (Voice* w : wide) renderInFours(*w);
            }
            widened = 0;
        }
    };
    for (int i = firstActiveVoice_; i != -1; i = voices_[i].next) {
        ++active;
        // Finished voices wait for Panic; until then they cost this test.
        if (!voices_[i].IsFinished()) render(voices_[i]);
    }
    for (int i = firstFadingVoice_; i != -1; i = voices_[i].next) {
        if (!voices_[i].IsFinished()) render(voices_[i]);
    }
    // Enough voices left over render as one wide group with empty lanes;
    // fewer render four at a time.
    if (widened >= MIN_WIDE_VOICES) {
        // The lanes beyond widened still point at voices of an earlier full group, which would
        // sound twice if they were not cleared.
        for (int w = widened; w < WIDE_GROUP_SIZE; ++w) wide[w] = nullptr;
        if (FitsWideGroup(wide)) {
            ProcessWideVoiceGroup(wide, buffer, warnings_, wideSums_);
            widened = 0;
        }
    }
    // Does nothing when the wide group took the rest, as widened is then 0. It must run before the
    // partial group of four is finished below, because it can add to it.
    for (int w = 0; w < widened; ++w) renderInFours(*wide[w]);
    // An interpolating voice left alone still costs less in a group than by itself.
    if (grouped == 1 && quality_ == Sf2Quality::AsDesigned) {
        group[0]->Process(buffer, warnings_);
    } else if (grouped > 0) {
        // Clears pointers left from the last full group, which would otherwise render those voices
        // again.
        for (int g = grouped; g < VOICE_GROUP_SIZE; ++g) group[g] = nullptr;
        ProcessVoiceGroup(group, buffer, warnings_, sums && sums->Written() ? sums : nullptr);
    }
    if (renderWide) wideSums_.MixInto(buffer);
    if (sums) sums->MixInto(buffer);
    // Wrapping around does no harm: only the low eight bits are used, and 2^32 is a multiple of
    // 256.
    frameClock_ += static_cast<std::uint32_t>(frames);
    activeCount_.store(active, std::memory_order_relaxed);
    soundingCount_.store(sounding, std::memory_order_relaxed);
    // The audio thread is the only writer of the peak, so a plain load and store cannot lose an
    // update.
    if (sounding > peakCount_.load(std::memory_order_relaxed)) peakCount_.store(sounding, std::memory_order_relaxed);
}

}  // namespace Dozud::V3
