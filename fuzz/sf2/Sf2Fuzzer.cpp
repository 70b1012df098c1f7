// Any bytes either read into a consistent bank or fail with an exception;
// a bank that reads is then played a little, so that whatever its headers and
// generators say, no voice reads outside the sample array. Nothing may crash,
// hang, leak or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "synth/Sf2File.h"
#include "synth/Sf2Synth.h"
#include "toolkit/Log.h"

using namespace Dozud::V3;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckBank(const Sf2File& file) {
    for (const Sf2Instrument& instrument : file.instruments) {
        for (const Sf2InstrumentZone& zone : instrument.instrumentZones) {
            Check(zone.sampleHeader >= 0 && static_cast<std::size_t>(zone.sampleHeader) < file.sampleHeaders.size());
        }
    }
    for (std::size_t i = 0; i < file.presets.size(); ++i) {
        for (const Sf2PresetZone& zone : file.presets[i].presetZones) {
            Check(zone.instrument >= 0 && static_cast<std::size_t>(zone.instrument) < file.instruments.size());
        }
        if (i > 0) Check(Sf2Preset::Compare(file.presets[i - 1], file.presets[i]) <= 0);
    }
}

// Both sound models; the standard one with every controller a stored
// modulator may read moving while notes sound.
void Play(const std::shared_ptr<const Sf2File>& file, Sf2Quality quality) {
    Sf2SynthOptions options;
    options.quality = quality;
    Sf2Synth synth(file, 44100, 8, options);
    std::vector<float> buffer(2 * 300);
    const std::size_t presets = std::min<std::size_t>(file->presets.size(), 4);
    for (std::size_t p = 0; p < presets; ++p) {
        synth.ProgramChange(0, static_cast<std::uint8_t>(file->presets[p].preset));
        synth.Controller(0, 1, static_cast<std::uint8_t>(40 * p));
        for (std::uint8_t note : {0, 60, 127}) synth.NoteOn(0, note, 100);
        synth.NoteOn(9, 36, 127);
        synth.Process(buffer);
        for (std::uint8_t cc = 1; cc < 128; ++cc) synth.Controller(0, cc, static_cast<std::uint8_t>(127 - cc));
        synth.ChannelPressure(0, 127);
        synth.PolyPressure(0, 60, 90);
        synth.PitchBend(0, 0, 0);
        synth.Process(buffer);
        synth.NoteOff(0, 60, 0);
        synth.Process(buffer);
        synth.Panic();
        synth.DrainWarnings();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Systemf::Log::SetEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::shared_ptr<const Sf2File> file;
    try {
        file = std::make_shared<const Sf2File>(std::span<const std::uint8_t>(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    CheckBank(*file);
    Play(file, Sf2Quality::AsDesigned);
    Play(file, Sf2Quality::Standard);
    return 0;
}
