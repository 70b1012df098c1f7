// lumavell-render: hear any MIDI file through the game's own sequencer and
// synthesizer without starting the game. The sequencer plays the notes itself
// (it is not muted, unlike in the game, where blocks start the player's notes).

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "music/MidiFile.h"
#include "synth/MidiSequencer.h"
#include "synth/MidiSynth.h"
#include "synth/OfflineRenderer.h"
#include "synth/Sf2File.h"
#include "synth/Sf2Quality.h"
#include "synth/Sf2Synth.h"
#include "synth/WavWriter.h"
#include "toolkit/FileRead.h"
#include "toolkit/Log.h"

using namespace Dozud::V3;

namespace {

constexpr const char* kUsage =
    "usage: lumavell-render MIDI SF2 OUT.wav [options]\n"
    "       lumavell-render --simple MIDI OUT.wav [options]\n"
    "options:\n"
    "  --rate HZ        output sample rate (default 44100)\n"
    "  --buffer FRAMES  frames per synthesizer buffer (default 512)\n"
    "  --event-grid N   notes start on the first frame of an N-frame grid at or after their\n"
    "                   time (default 16); 0: at the start of their buffer, as in the game\n"
    "  --voices N       voice pool size (default 128)\n"
    "  --quality MODE   the SoundFont sound model: designed (the game's default, cheap) or\n"
    "                   standard (interpolated samples, decibel envelopes, velocity modulators)\n"
    "  --volume DB      master volume in decibels (default -8, -14 with --simple)\n"
    "  --float          write 32-bit float samples instead of 16-bit\n"
    "  --simple         use the sine synthesizer; no SoundFont is read\n"
    "  --seconds S      stop after S seconds of audio (default: the whole piece)\n"
    "  --quiet          no progress line\n";

struct Args {
    std::string midi, sf2, out;
    int rate = 44100;
    int buffer = 512;
    int eventGrid = 16;
    int voices = 128;
    // NaN marks the unset state because 0 dB is a valid choice. It compares unequal even to
    // itself, so Run() has to test it with isnan.
    float volume = NAN;  // unset: -8 dB for the SoundFont (the game's default), -14 dB for the sines
    Sf2Quality quality = Sf2Quality::AsDesigned;
    bool isFloat = false;
    bool simple = false;
    bool quiet = false;
    double seconds = 0;  // 0: no limit beyond the renderer's own
};

[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "lumavell-render: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

// Accepts text only if all of it is a number within low and high, both included: "512" passes,
// while "512x" and an empty string do not. errno is cleared first because strtol sets it on
// overflow but never resets it. The upper limits used by the callers all fit an int, which makes
// their casts lossless.
long ParseInt(const std::string& option, const char* text, long low, long high) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) {
        UsageError(option + " wants a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                   ", got '" + text + "'");
    }
    return value;
}

// Options and file names may be mixed in any order. A lone "-" counts as a file name, while
// anything longer that starts with a dash must be a known option.
Args ParseArgs(int argc, char** argv) {
    Args args;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument without looking at it, which is what lets --volume accept a
        // negative number such as -14.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) UsageError(a + " needs a value");
            return argv[++i];
        };
        if (a == "--rate") args.rate = static_cast<int>(ParseInt(a, value(), 8000, 384000));
        else if (a == "--buffer") args.buffer = static_cast<int>(ParseInt(a, value(), 16, 65536));
        else if (a == "--event-grid") args.eventGrid = static_cast<int>(ParseInt(a, value(), 0, 65536));
        else if (a == "--voices") args.voices = static_cast<int>(ParseInt(a, value(), 2, 4096));
        else if (a == "--quality") {
            const char* text = value();
            const std::optional<Sf2Quality> quality = ParseSf2Quality(text);
            if (!quality) UsageError("--quality wants designed or standard, got '" + std::string(text) + "'");
            args.quality = *quality;
        } else if (a == "--volume") {
            const char* text = value();
            char* end = nullptr;
            args.volume = std::strtof(text, &end);
            // strtof also reads "nan" and "inf", hence the isfinite test; a NaN let through would
            // later pass for an unset volume.
            if (end == text || *end != '\0' || !std::isfinite(args.volume) || std::abs(args.volume) > 60) {
                UsageError("--volume wants decibels from -60 to 60, got '" + std::string(text) + "'");
            }
        } else if (a == "--seconds") args.seconds = static_cast<double>(ParseInt(a, value(), 1, 24 * 3600));
        else if (a == "--float") args.isFloat = true;
        else if (a == "--simple") args.simple = true;
        else if (a == "--quiet") args.quiet = true;
        else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a.size() > 1 && a[0] == '-') UsageError("unknown option " + a);
        else positional.push_back(a);
    }
    // Puts an empty SoundFont name in the middle so that both forms of the command fill the same
    // three places: in.mid and out.wav become in.mid, "" and out.wav. With three names and
    // --simple the middle one is kept but not used.
    if (args.simple && positional.size() == 2) positional.insert(positional.begin() + 1, "");
    if (positional.size() != 3) UsageError("expected a MIDI file, a SoundFont and an output file");
    args.midi = positional[0];
    args.sf2 = positional[1];
    args.out = positional[2];
    return args;
}

// The synthesizer under test plus the per-buffer housekeeping the game does on
// its main thread.
struct Backend {
    std::unique_ptr<IMidiSynth> synth;
    // Reaches the synthesizer through a plain pointer, so it may be called only while synth is
    // alive. Moving a Backend is fine, since the object behind the unique_ptr keeps its address.
    // The result is a count of voices in use.
    std::function<int()> afterBuffer;
    std::string description;
};

Backend MakeSimple(const Args& args) {
    auto synth = std::make_unique<MidiSynth>(static_cast<float>(args.rate), args.voices);
    // Taken before the move below, which empties the local unique_ptr. It keeps the concrete type,
    // while the Backend stores only the interface.
    MidiSynth* raw = synth.get();
    Backend backend;
    backend.afterBuffer = [raw] {
        raw->DrainWarnings();
        return raw->ActiveVoiceCount();
    };
    backend.synth = std::move(synth);
    backend.description = "sine synthesizer";
    return backend;
}

Backend MakeSoundFont(const Args& args) {
    auto file = std::make_shared<const Sf2File>(Sf2File::Load(args.sf2));
    // Read here for the description text further down.
    const std::size_t presets = file->presets.size();
    Sf2SynthOptions options;
    options.quality = args.quality;
    auto synth = std::make_unique<Sf2Synth>(file, static_cast<float>(args.rate), args.voices, options);
    Sf2Synth* raw = synth.get();
    Backend backend;
    // What the game does once per frame after its own note handling.
    backend.afterBuffer = [raw] {
        // The order matters for the result: the voices are counted last, so the number is what
        // remains after Panic().
        raw->Panic();
        raw->DrainWarnings();
        return raw->SoundingVoiceCount();
    };
    backend.synth = std::move(synth);
    backend.description = "SoundFont " + std::filesystem::path(args.sf2).filename().string() + " (" +
                          std::to_string(presets) + " presets, " + std::to_string(args.voices) + " voices, " +
                          std::string(Sf2QualityName(args.quality)) + " quality)";
    return backend;
}

// Shows a percentage on stderr in one of two ways: on a terminal one line is rewritten in place,
// and elsewhere, such as in a log file, a new line appears only now and then. Update() may be
// called as often as the caller likes, since repeated values are dropped.
class Progress {
public:
    // Descriptor 2 is stderr, the stream that Update() writes to, so redirecting stdout does not
    // change the style.
    Progress(std::string name, bool enabled) : name_(std::move(name)), enabled_(enabled), tty_(isatty(2) != 0) {}
    void Update(double fraction) {
        if (!enabled_) return;
        const int percent = static_cast<int>(fraction * 100);
        if (percent == shown_) return;
        // Off a terminal, a line is printed when the tens change or at 100: going from 9 to 10
        // prints, from 10 to 11 does not. Integer division makes -1 / 10 equal 0, so the starting
        // value of shown_ prints nothing below 10.
        if (tty_) {
            std::fprintf(stderr, "\r%s: %3d%%", name_.c_str(), percent);
        } else if (percent / 10 != shown_ / 10 || percent == 100) {
            std::fprintf(stderr, "%s: %3d%%\n", name_.c_str(), percent);
        }
        shown_ = percent;
    }
    // The carriage return style leaves the cursor on the progress line, so later output needs this
    // line break. The other style has already ended its lines.
    void Done() {
        if (enabled_ && tty_) std::fputc('\n', stderr);
    }

private:
    std::string name_;
    bool enabled_;
    bool tty_;
    // Below any real percentage, so that a first 0 counts as a change.
    int shown_ = -1;
};

// Loads the piece, builds the synthesizer, renders buffer by buffer into the WAVE writer and
// prints the figures. Returns 0, or 3 if the output holds invalid samples; other failures leave as
// exceptions for main. The writer is created only after both inputs have loaded.
int Run(const Args& args) {
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<MidiFile> file;
    try {
        file = std::make_unique<MidiFile>(Systemf::ReadFileBytes(args.midi));
    } catch (const Systemf::FileReadError&) {
        throw;  // names the file and why it cannot be read
    } catch (const std::exception& e) {
        // The path is put in front only if the message does not already start with it, so it is
        // not named twice.
        const std::string what = e.what();
        throw std::runtime_error(what.rfind(args.midi, 0) == 0 ? what
                                                               : args.midi + ": not a readable MIDI file: " + what);
    }
    Backend backend = args.simple ? MakeSimple(args) : MakeSoundFont(args);
    // Unfiltered sines add up louder than sampled instruments, hence the lower default.
    backend.synth->SetVolume(std::isnan(args.volume) ? (args.simple ? -14.0f : -8.0f) : args.volume);
    // Given references to the file and the synthesizer, both declared earlier and so destroyed
    // after it.
    MidiSequencer sequencer(*file, *backend.synth);

    const double pieceSeconds = PieceSeconds(*file);
    WavWriter writer(args.out, args.rate, args.isFloat ? WavWriter::Format::Float32 : WavWriter::Format::Pcm16);
    // Pieces of 30 seconds or less show no progress. The test uses the length of the whole piece,
    // even when --seconds cuts it short.
    Progress progress(std::filesystem::path(args.midi).filename().string(), !args.quiet && pieceSeconds > 30);

    RenderOptions options;
    options.sampleRate = args.rate;
    options.bufferFrames = args.buffer;
    options.eventFrames = args.eventGrid;
    // Left alone at 0, so that the renderer's own default limit stays in force.
    if (args.seconds > 0) options.maxSeconds = args.seconds;
    RenderHooks hooks;
    hooks.afterBuffer = backend.afterBuffer;
    // Each buffer goes to the writer as it is made, so the piece is never collected here as a
    // whole. The hooks refer to the local writer and progress, which outlive the RenderPiece()
    // call.
    hooks.sink = [&writer](std::span<const float> buffer) { writer.Write(buffer); };
    hooks.progress = [&progress](double fraction) { progress.Update(fraction); };
    const RenderStats stats = RenderPiece(sequencer, *backend.synth, options, hooks);
    progress.Done();
    // Comes before the report, so an error while finishing the file reaches main before any line
    // announces the result.
    writer.Finish();

    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The cast avoids an integer division: 66150 frames at 44100 Hz are 1.5 seconds, not 1.
    const double audioSeconds = static_cast<double>(stats.frames) / args.rate;
    const double peakDb = stats.peak > 0 ? 20 * std::log10(stats.peak) : -INFINITY;
    std::printf("%s -> %s: %.1f s of audio at %d Hz, %s, %s\n", args.midi.c_str(), args.out.c_str(), audioSeconds,
                args.rate, args.isFloat ? "32-bit float" : "16-bit", backend.description.c_str());
    std::printf(
        "peak %.4f (%.1f dBFS), clipped samples %llu, NaN/Inf samples %llu, most voices %d, voice-frames %llu\n",
        stats.peak, peakDb, static_cast<unsigned long long>(stats.clipped),
        static_cast<unsigned long long>(stats.nonFinite), stats.maxVoices,
        static_cast<unsigned long long>(stats.voiceFrames));
    // The clock was started before the files were read, so loading counts too. 60 seconds of audio
    // in 0.5 seconds is shown as 120x; the test guards against dividing by zero.
    std::printf("rendered in %.2f s (%.0fx real time)\n", elapsed, elapsed > 0 ? audioSeconds / elapsed : 0.0);
    // With --seconds the stop was asked for, so it is not worth a message.
    if (stats.stoppedAtLimit && args.seconds == 0) {
        std::fprintf(stderr, "lumavell-render: %s: stopped at the length limit\n", args.midi.c_str());
    }
    // The file has been written by now. A separate exit code lets a script tell this case from a
    // failed run, 1, and a bad command line, 2.
    if (stats.nonFinite > 0) {
        std::fprintf(stderr, "lumavell-render: %s: the output holds NaN or infinite samples\n", args.midi.c_str());
        return 3;
    }
    // Silence is only reported, since a piece may have no sounding notes; the exit code stays 0.
    if (stats.peak == 0) std::fprintf(stderr, "lumavell-render: %s: the output is silent\n", args.midi.c_str());
    return 0;
}

}  // namespace

// ParseArgs() stays outside the try block because it reports its own errors and exits.
int main(int argc, char** argv) {
    const Args args = ParseArgs(argc, argv);
    try {
        return Run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumavell-render: %s\n", e.what());
        return 1;
    }
}
