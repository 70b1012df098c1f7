#pragma once
// The legacy SoundFont 2 reader: every record of the bank, the sample pool as
// doubles, and the instruments compiled with their zones.

#include <memory>
#include <string>
#include <vector>

#include "synth/legacy/file/Sf2Zone.h"
#include "synth/legacy/midi/ByteStream.h"

namespace Dozud::File::Sf2 {

class Sf2File {
public:
    // Reads and compiles a whole bank; throws FileFormatException for a wrong
    // form or list type and std::runtime_error for sizes and indices that do
    // not fit the file. The sample headers view the pool, so the object is
    // not copied.
    explicit Sf2File(IO::ByteStream& stream);
    Sf2File(const Sf2File&) = delete;
    Sf2File& operator=(const Sf2File&) = delete;
    Sf2File(Sf2File&&) = default;

    void Compile();
    std::string ToString() const;

    std::string Version, TargetSoundEngine, Name, DateOfCreation, Enginners, Product, Copyright, Comments, Tools;
    std::vector<std::int16_t> SampleData;
    std::vector<std::uint8_t> SampleData24;
    std::vector<PresetHeader> PresetHeaders;
    std::vector<Bag> PresetBags;
    std::vector<Modulator> PresetModulators;
    std::vector<Generator> PresetGenerators;
    std::vector<InstrumentHeader> InstrumentHeaders;
    std::vector<Bag> InstrumentBags;
    std::vector<Modulator> InstrumentModulators;
    std::vector<Generator> InstrumentGenerators;
    std::vector<SampleHeader> SampleHeaders;
    std::vector<Sf2Instrument> Instruments;
    // Shared, so sample players can hold the data beyond the file object.
    std::shared_ptr<const std::vector<double>> Samples;

private:
    void ReadInfo(IO::ByteStream& stream, std::size_t end);
    void ReadSampleData(IO::ByteStream& stream, std::size_t end);
    void ReadRecords(IO::ByteStream& stream, std::size_t end);
};

}  // namespace Dozud::File::Sf2
