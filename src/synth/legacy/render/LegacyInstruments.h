#pragma once
// Ready-made instruments of the legacy library, one per voice kind, as voice
// groups for a MidiMix: sine tones, the FM voice, NES-style channels, and
// sampled instruments from a SoundFont or an SFZ file. They are what the
// lumavell-legacy program plays a MIDI file with.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "synth/legacy/dx7/SysexFile.h"
#include "synth/legacy/file/Sf2File.h"
#include "synth/legacy/file/SfzFile.h"
#include "synth/legacy/midi/MidiFile.h"
#include "synth/legacy/voice/MidiSynth.h"

namespace Dozud::Synth::Instruments {

using Groups = std::vector<std::shared_ptr<MidiSynth>>;

// The first program each channel selects, 0 where none is chosen.
std::array<int, 16> FirstPrograms(const MidiFile& file);

// Sine tones with a short ADSR on every channel but the percussion channel.
Groups SineGroups();

// The FM voice on every channel but the percussion channel: a patch of a DX7
// bank, or a built-in electric piano when none is given.
Groups FmGroups(const File::Dx7::Patch* patch);

// Pulse channels, a triangle for bass programs and noise for percussion.
Groups NesGroups(const MidiFile& file);

// Each channel's program (bank 128 on the percussion channel) as key maps of
// the bank's samples; keys whose zone cannot be played are left silent.
Groups Sf2Groups(const File::Sf2::Sf2File& bank, const MidiFile& file);

// The regions of an SFZ file with their WAVE samples, read from the folder
// of the SFZ file; throws naming the sample that cannot be read.
Groups SfzGroups(const File::Sfz::SfzFile& sfz, const std::filesystem::path& folder);

}  // namespace Dozud::Synth::Instruments
