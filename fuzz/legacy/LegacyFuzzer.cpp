// Any bytes given to the legacy readers either read or fail with an
// exception; what reads is then used a little (notes paired and played,
// zones queried, regions validated, samples converted back), so no field a
// file sets can make the library read outside its data. The reader is chosen
// by the bytes' own signature, so real files serve as seeds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "synth/legacy/dx7/Dx7Voice.h"
#include "synth/legacy/dx7/SysexFile.h"
#include "synth/legacy/file/Sf2File.h"
#include "synth/legacy/file/SfzFile.h"
#include "synth/legacy/file/WaveFile.h"
#include "synth/legacy/midi/MidiFile.h"
#include "synth/legacy/midi/MidiSequencer.h"
#include "synth/legacy/midi/MixSequence.h"
#include "synth/legacy/render/LegacyRender.h"
#include "toolkit/Log.h"

using namespace Dozud;

namespace {

bool Starts(const std::vector<std::uint8_t>& b, const char* text, std::size_t at = 0) {
    std::string t(text);
    if (b.size() < at + t.size()) return false;
    return std::equal(t.begin(), t.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

void Midi(const std::vector<std::uint8_t>& bytes) {
    IO::ByteStream s(bytes);
    MidiFile file(s);
    file.Analyze();
    for (const auto& e : file.MetaEvents) (void)e.ToString();
    for (const auto& e : file.MidiEvents) (void)e.ToString();
    Note::MixSequence notes(file, MidiTracks::All, MidiChannels::All);
    if (file.LengthInSecondsNow() < 3) {
        Synth::Instruments::Render(file, Synth::Instruments::NesGroups(file), 8000, 256, 0.1);
    }
}

void Sf2(const std::vector<std::uint8_t>& bytes) {
    IO::ByteStream s(bytes);
    File::Sf2::Sf2File bank(s);
    double sum = 0;
    for (const auto& h : bank.SampleHeaders)
        for (double v : h.Samples) sum += v;
    for (const auto& inst : bank.Instruments)
        for (const auto& zone : inst.Zones) sum += zone.StartOffset() + zone.EndLoopOffset() + zone.CutoffFrequency();
    (void)sum;
}

void Wave(const std::vector<std::uint8_t>& bytes) {
    IO::ByteStream s(bytes);
    File::Wave::WaveFile wave(s);
    wave.BuildData();
    IO::ByteStream out;
    wave.Write(out);
}

void Sysex(const std::vector<std::uint8_t>& bytes) {
    IO::ByteStream s(bytes);
    File::Dx7::SysexFile bank(s);
    Synth::Instruments::FmGroups(&bank.Patches[0]);
}

void Sfz(const std::vector<std::uint8_t>& bytes) {
    File::Sfz::SfzFile sfz(std::string(bytes.begin(), bytes.end()));
    for (const auto& r : sfz.Regions) (void)r.ToString();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Systemf::Log::SetEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    try {
        if (Starts(bytes, "MThd")) Midi(bytes);
        else if (Starts(bytes, "RIFF") && Starts(bytes, "sfbk", 8)) Sf2(bytes);
        else if (Starts(bytes, "RIFF")) Wave(bytes);
        else if (!bytes.empty() && bytes[0] == 0xF0) Sysex(bytes);
        else Sfz(bytes);
    } catch (const std::exception&) {
    }
    return 0;
}
