// lumavell-legacy: hear the earlier generation of the synthesis library. A
// MIDI file is read by the legacy reader, played by its sequencer and mixed
// through one kind of legacy voice into a WAVE file.

#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "synth/legacy/dx7/SysexFile.h"
#include "synth/legacy/file/Sf2File.h"
#include "synth/legacy/file/SfzFile.h"
#include "synth/legacy/file/WaveFile.h"
#include "synth/legacy/midi/MidiFile.h"
#include "synth/legacy/render/LegacyRender.h"
#include "toolkit/FileRead.h"
#include "toolkit/Log.h"

using namespace Dozud;

namespace {

constexpr const char* kUsage =
    "usage: lumavell-legacy --voice sine|fm|nes|sf2|sfz [--bank FILE] IN.mid OUT.wav\n"
    "  --voice sine   sine tones (the percussion channel is left out)\n"
    "  --voice fm     six-operator FM; --bank names a DX7 32-voice bank (its first patch plays),\n"
    "                 without it a built-in electric piano\n"
    "  --voice nes    pulse and triangle channels, noise for percussion\n"
    "  --voice sf2    a SoundFont 2 bank, named by --bank (required)\n"
    "  --voice sfz    an SFZ instrument, named by --bank (required); its samples are WAVE files\n"
    "  --rate HZ      output sample rate (default 44100)\n"
    "  --quiet        no progress lines\n";

struct Args {
    std::string voice, bank, in, out;
    int rate = 44100;
    bool quiet = false;
};

// Being [[noreturn]], it lets Parse() use it in the middle of a check without a return or else
// after it. Exit code 2 sets a bad command line apart from the 1 of a failed run.
[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr, "lumavell-legacy: %s\n%s", problem.c_str(), kUsage);
    std::exit(2);
}

// Options may stand before, between or after the two file names, but the first name is always the
// input and the second the output. Checks that involve several options wait until the loop is
// over, because --bank may come before --voice.
Args Parse(int argc, char** argv) {
    Args a;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* name) {
            if (i + 1 >= argc) Usage(std::string(name) + " needs a value");
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--voice") {
            a.voice = value("--voice");
        } else if (arg == "--bank") {
            a.bank = value("--bank");
        } else if (arg == "--rate") {
            std::string v = value("--rate");
            // stoi throws for text that does not start with a number and also for a number too
            // large for int; both end in the same message.
            try {
                a.rate = std::stoi(v);
            } catch (const std::exception&) {
                Usage("--rate " + v + " is not a number");
            }
            if (a.rate < 8000 || a.rate > 192000) Usage("--rate " + v + " is not between 8000 and 192000");
        } else if (arg == "--quiet") {
            a.quiet = true;
        } else if (arg.rfind("--", 0) == 0) {
            // rfind with position 0 tests only the beginning of the argument. An unknown word with
            // a single dash is not caught here and counts as a file name.
            Usage("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) Usage("expected IN.mid and OUT.wav");
    a.in = positional[0];
    a.out = positional[1];
    if (a.voice.empty()) Usage("--voice is required");
    if (a.voice != "sine" && a.voice != "fm" && a.voice != "nes" && a.voice != "sf2" && a.voice != "sfz")
        Usage("unknown voice '" + a.voice + "'");
    // The fm voice is in neither of these two checks, as its bank is optional.
    if ((a.voice == "sf2" || a.voice == "sfz") && a.bank.empty()) Usage("--voice " + a.voice + " needs --bank FILE");
    if ((a.voice == "sine" || a.voice == "nes") && !a.bank.empty()) Usage("--voice " + a.voice + " takes no --bank");
    return a;
}

// SoundFont banks run to hundreds of megabytes; MIDI files, SFZ texts and
// DX7 dumps stay within the usual limit.
std::vector<std::uint8_t> ReadBytes(const std::string& path, std::size_t maxBytes = Systemf::MAX_READ_BYTES) {
    return Systemf::ReadFileBytes(path, maxBytes);
}

// Reads a file with `read`, naming the file in the error.
template <class F>
auto Load(const std::string& path, F read, std::size_t maxBytes = Systemf::MAX_READ_BYTES) {
    // Reading stays outside the try block because its errors already name the file; inside it the
    // path would appear twice.
    auto bytes = ReadBytes(path, maxBytes);
    IO::ByteStream stream(std::move(bytes));
    try {
        // The stream is local to this function, so whatever read returns must not refer to it.
        return read(stream);
    } catch (const std::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

}  // namespace

// Works in stages: load the MIDI file, build the instrument groups for the chosen voice, render
// everything to float samples, convert them to a WAVE image in memory and write that out. The MIDI
// file comes first because some voices choose their instruments from it. An exception at any stage
// ends with one line on stderr and exit code 1.
int main(int argc, char** argv) {
    Args args = Parse(argc, argv);
    try {
        Systemf::Log::SetEcho(false);
        MidiFile midi = Load(args.in, [](IO::ByteStream& s) { return MidiFile(s); });
        Synth::Instruments::Groups groups;
        // Kept alive for the whole render: the players share their pools.
        std::unique_ptr<File::Sf2::Sf2File> sf2;
        std::unique_ptr<File::Dx7::SysexFile> dx7;
        if (args.voice == "sine") {
            groups = Synth::Instruments::SineGroups();
        } else if (args.voice == "fm") {
            if (!args.bank.empty())
                dx7 = Load(args.bank, [](IO::ByteStream& s) { return std::make_unique<File::Dx7::SysexFile>(s); });
            // The pointer leads into dx7, which is why dx7 is declared outside the branch. Without
            // a bank the null pointer selects the built-in patch.
            groups = Synth::Instruments::FmGroups(dx7 ? &dx7->Patches[0] : nullptr);
        } else if (args.voice == "nes") {
            groups = Synth::Instruments::NesGroups(midi);
        } else if (args.voice == "sf2") {
            if (!args.quiet) std::fprintf(stderr, "reading %s\n", args.bank.c_str());
            // The limit is 4 GiB, 4 x 2^30 bytes. The shift is done in size_t because the result
            // does not fit an int.
            sf2 = Load(
                args.bank, [](IO::ByteStream& s) { return std::make_unique<File::Sf2::Sf2File>(s); },
                std::size_t{4} << 30);
            groups = Synth::Instruments::Sf2Groups(*sf2, midi);
        } else {
            // Load() is not used since SfzFile takes text, not a stream. The error below therefore
            // adds the path itself, and the bank's folder is passed along so that sample names can
            // be resolved against it.
            auto bytes = ReadBytes(args.bank);
            File::Sfz::SfzFile sfz(std::string(bytes.begin(), bytes.end()));
            if (sfz.Regions.empty()) throw std::runtime_error(args.bank + ": no playable region");
            groups = Synth::Instruments::SfzGroups(sfz, std::filesystem::path(args.bank).parent_path());
        }

        // Keep this ahead of the first use of LengthInSeconds and of Render().
        midi.Analyze();
        if (!args.quiet)
            std::fprintf(stderr, "rendering %.1f s of %s with the %s voice\n", midi.LengthInSeconds, args.in.c_str(),
                         args.voice.c_str());
        auto progress = [&](double seconds) {
            if (!args.quiet) std::fprintf(stderr, "  %.0f s\n", seconds);
        };
        auto result = Synth::Instruments::Render(midi, groups, args.rate, 512, 5, progress);

        File::Wave::WaveFile wave(2, args.rate, 2);
        wave.Data.reserve(result.samples.size() * 2);
        wave.AppendData(std::span<const float>(result.samples));
        // The samples are finished with here; only the figures in result are read from now on.
        result.samples = {};
        IO::ByteStream out;
        wave.Write(out);
        // Opened only now, so a failed load or render leaves an existing output file as it was;
        // opening truncates it.
        std::ofstream file(args.out, std::ios::binary | std::ios::trunc);
        if (!file) throw std::runtime_error(args.out + ": cannot write");
        file.write(reinterpret_cast<const char*>(out.Data().data()), static_cast<std::streamsize>(out.Length()));
        if (!file) throw std::runtime_error(args.out + ": writing failed");
        // Full scale is 0 dB: a peak of 1.0 gives 0 and 0.5 gives about -6.0. Silence gets minus
        // infinity directly instead of taking the logarithm of 0.
        const double peakDb = result.peak > 0 ? 20 * std::log10(result.peak) : -INFINITY;
        // The temporary string behind the last c_str() lives until the whole printf call is over,
        // so the pointer is valid while it is being printed.
        std::printf(
            "wrote %s: %.1f s, peak %.1f dBFS%s%s\n", args.out.c_str(), result.seconds, peakDb,
            result.normalised < 1 ? ", lowered to -1 dBFS" : "",
            result.nonFinite ? (", " + std::to_string(result.nonFinite) + " invalid samples set to 0").c_str() : "");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumavell-legacy: %s\n", e.what());
        return 1;
    }
}
