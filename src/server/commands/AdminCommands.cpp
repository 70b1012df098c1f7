/*
 * Carries out the service's administration subcommands: storing a MIDI file, creating a user,
 * printing a page of a ranking, and reading or writing a setting. Each command passes its body to
 * Run, which turns exceptions into a message and an exit code. The body splits its arguments with
 * Parse, checks them, and only then opens the store named by --db, so a mistyped call ends before
 * the storage is reached. Requested data goes to the out stream and messages to the err stream, so
 * a script can capture one without the other.
 */
#include "server/commands/AdminCommands.h"

#include <chrono>
#include <filesystem>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "music/MidiFile.h"
#include "server/commands/CommandArguments.h"
#include "server/commands/ServiceSite.h"
#include "server/store/ServiceStore.h"
#include "toolkit/FileRead.h"

namespace Lumavell::Server {

const char* const ADD_MIDI_USAGE =
    "add-midi FILE.mid --db PATH_OR_URL [--name N] [--album A] [--song S] [--artist X] [--author P] [--composer P] "
    "[--desc D]";
const char* const USER_USAGE = "user add NAME --db PATH_OR_URL   (the password is read from standard input)";
const char* const RANKING_USAGE = "ranking HASH --db PATH_OR_URL [--page N]";
const char* const SETTING_USAGE = "setting KEY [VALUE] --db PATH_OR_URL";

namespace {

// A mistake in how the command was typed. Run catches it ahead of its base std::exception; in the
// other order the usage text and exit code 2 would never be reached.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The words keep their order, and option keys keep their dashes: "add bob --db x" gives words
// {add, bob} and options {"--db": "x"}.
struct Parsed {
    std::vector<std::string> words;
    std::map<std::string, std::string> options;
};

// Every option takes a value; one not in `known` is an error, not ignored.
Parsed Parse(const std::vector<std::string>& args, std::initializer_list<const char*> known) {
    Parsed parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. An argument with a single dash counts as a word.
        if (arg.rfind("--", 0) != 0) {
            parsed.words.push_back(arg);
            continue;
        }
        bool isKnown = false;
        for (const char* option : known) isKnown |= arg == option;
        if (!isKnown) throw UsageError("unknown option " + arg);
        if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
        // The increment steps over the value so the loop doesn't read it again as a word. The
        // value is taken as it is, even if it starts with "--", and a repeated option keeps the
        // last one.
        parsed.options[arg] = args[++i];
    }
    if (!parsed.options.count("--db")) throw UsageError("--db PATH_OR_URL is required");
    return parsed;
}

// An option left out and one given as "" look the same to callers, which then use their default
// for both.
std::string Option(const Parsed& parsed, const std::string& name) {
    auto found = parsed.options.find(name);
    return found == parsed.options.end() ? std::string() : found->second;
}

// Taken from the wall clock because the number is stored and must keep its meaning in later runs;
// a steady clock has an arbitrary start.
UnixMs NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Runs a subcommand's body with the exit codes and messages of the tool.
template <class Body>
int Run(const char* name, const char* usage, AdminStreams streams, Body body) {
    try {
        return body();
    } catch (const UsageError& e) {
        streams.err << name << ": " << e.what() << "\nusage: " << usage << '\n';
        return 2;
    } catch (const std::exception& e) {
        streams.err << name << ": " << e.what() << '\n';
        return 1;
    }
}

}  // namespace

int AddMidiCommand(const std::vector<std::string>& args, AdminStreams streams) {
    return Run("add-midi", ADD_MIDI_USAGE, streams, [&] {
        const Parsed parsed = Parse(
            args, {"--db", "--name", "--album", "--song", "--artist", "--author", "--composer", "--desc"});
        if (parsed.words.size() != 1) throw UsageError("one MIDI file is needed");
        const std::filesystem::path path = parsed.words[0];
        NewMidi midi;
        midi.bytes = Systemf::ReadFileText(path, 64 << 20);
        try {
            // Built only for its constructor, which throws on bytes it can't accept. It gets a
            // copy, so midi.bytes stays whole for the store.
            Dozud::V3::MidiFile check(std::vector<std::uint8_t>(midi.bytes.begin(), midi.bytes.end()));
        } catch (const std::exception& e) {
            throw std::runtime_error(path.string() + " is not a MIDI file the game can play: " + e.what());
        }
        midi.name = Option(parsed, "--name");
        // Only the last extension is dropped: "songs/a.b.mid" becomes "a.b".
        if (midi.name.empty()) midi.name = path.stem().string();
        midi.albumName = Option(parsed, "--album");
        midi.songName = Option(parsed, "--song");
        midi.artistName = Option(parsed, "--artist");
        midi.authorName = Option(parsed, "--author");
        midi.composerName = Option(parsed, "--composer");
        midi.desc = Option(parsed, "--desc");
        midi.status = "approved";
        midi.uploadedAt = NowMs();
        const auto store = OpenServiceStore(Option(parsed, "--db"));
        const AddMidiResult result = store->AddMidi(midi);
        // A duplicate is not a failure: the hash is still printed and the exit code is 0, so a
        // script may repeat the command.
        if (!result.added) streams.err << "add-midi: the service holds this MIDI already; left as it was\n";
        streams.out << result.hash << '\n';
        return 0;
    });
}

int UserCommand(const std::vector<std::string>& args, AdminStreams streams) {
    return Run("user", USER_USAGE, streams, [&] {
        const Parsed parsed = Parse(args, {"--db"});
        if (parsed.words.size() != 2 || parsed.words[0] != "add") throw UsageError("expected: user add NAME");
        const std::string& name = parsed.words[1];
        if (std::string problem = UserNameProblem(name); !problem.empty()) throw std::runtime_error(problem);
        std::string password;
        // This fails only when the input ends before any character; an empty line passes on to
        // PasswordProblem.
        if (!std::getline(streams.in, password)) throw std::runtime_error("no password on standard input");
        // Input with CRLF line ends leaves a '\r' here, which would otherwise become part of the
        // password.
        if (!password.empty() && password.back() == '\r') password.pop_back();
        if (std::string problem = PasswordProblem(password); !problem.empty()) throw std::runtime_error(problem);
        const auto store = OpenServiceStore(Option(parsed, "--db"));
        if (!store->CreateUser(name, password, NowMs())) throw std::runtime_error("the name " + name + " is taken");
        streams.err << "user: " << name << " added\n";
        return 0;
    });
}

int RankingCommand(const std::vector<std::string>& args, AdminStreams streams) {
    return Run("ranking", RANKING_USAGE, streams, [&] {
        const Parsed parsed = Parse(args, {"--db", "--page"});
        if (parsed.words.size() != 1) throw UsageError("one MIDI hash is needed");
        const std::string& hash = parsed.words[0];
        if (!IsMidiHash(hash)) throw UsageError("a MIDI hash is 32 lower-case hexadecimal digits");
        int page = 0;
        if (const std::string text = Option(parsed, "--page"); !text.empty()) {
            std::size_t used = 0;
            try {
                page = std::stoi(text, &used);
            } catch (const std::exception&) {
                // std::stoi throws when there are no digits or the number overflows. Since text
                // isn't empty, 0 can't equal its size, so the check below refuses it. That check
                // also catches trailing characters: "3x" parses as 3 with used 1 against size 2.
                used = 0;
            }
            if (used != text.size() || page < 0) throw UsageError("--page takes a whole number from 0");
        }
        const auto store = OpenServiceStore(Option(parsed, "--db"));
        // Without this an unknown hash would look the same as a page with no entries.
        if (!store->GetMidi(hash)) throw std::runtime_error("no MIDI with hash " + hash);
        for (const RankingEntry& entry : store->Ranking(hash, page)) {
            streams.out << entry.userName << '\t' << entry.trial.score << '\t' << entry.grade << '\n';
        }
        return 0;
    });
}

// One word reads the setting, two write it and print nothing. A value starting with "--" can't be
// given, since Parse takes it for an option.
int SettingCommand(const std::vector<std::string>& args, AdminStreams streams) {
    return Run("setting", SETTING_USAGE, streams, [&] {
        const Parsed parsed = Parse(args, {"--db"});
        if (parsed.words.empty() || parsed.words.size() > 2) throw UsageError("a key, and a value to set it to");
        const auto store = OpenServiceStore(Option(parsed, "--db"));
        const std::string& key = parsed.words[0];
        if (parsed.words.size() == 2) {
            store->SetSetting(key, parsed.words[1]);
            return 0;
        }
        const std::optional<std::string> value = store->Setting(key);
        // A missing key is an error, while a stored empty value prints a blank line and succeeds.
        if (!value) throw std::runtime_error("no setting " + key);
        streams.out << *value << '\n';
        return 0;
    });
}

}  // namespace Lumavell::Server
