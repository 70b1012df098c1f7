// lumavell-server: the self-hostable service and its admin commands.
//   lumavell-server serve --port N [--dev | --cert F --key F] --db PATH_OR_URL
//   lumavell-server add-midi FILE.mid [--name … --album … --song …] --db …
//   lumavell-server user add NAME --db …      (the password on standard input)
//   lumavell-server ranking HASH --db …
//   lumavell-server translations import FILE.json --db …
//   lumavell-server setting KEY [VALUE] --db …   (prints or sets a service setting)
// Every subcommand takes --db: a SQLite file path or a postgresql:// address.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Serve.h"
#include "Translations.h"
#include "server/commands/AdminCommands.h"

namespace {

using namespace Lumavell::Server::Tool;

struct Subcommand {
    const char* name;
    const char* usage;
    int (*run)(const std::vector<std::string>& args);
};

int AddMidi(const std::vector<std::string>& args) {
    return Lumavell::Server::AddMidiCommand(args, {std::cin, std::cout, std::cerr});
}
int User(const std::vector<std::string>& args) {
    return Lumavell::Server::UserCommand(args, {std::cin, std::cout, std::cerr});
}
int Ranking(const std::vector<std::string>& args) {
    return Lumavell::Server::RankingCommand(args, {std::cin, std::cout, std::cerr});
}
int Setting(const std::vector<std::string>& args) {
    return Lumavell::Server::SettingCommand(args, {std::cin, std::cout, std::cerr});
}

const Subcommand SUBCOMMANDS[] = {
    {"serve", SERVE_USAGE, Serve},
    {"add-midi", Lumavell::Server::ADD_MIDI_USAGE, AddMidi},
    {"user", Lumavell::Server::USER_USAGE, User},
    {"ranking", Lumavell::Server::RANKING_USAGE, Ranking},
    {"translations", TRANSLATIONS_USAGE, Translations},
    {"setting", Lumavell::Server::SETTING_USAGE, Setting},
};

int Usage(const char* program) {
    std::cerr << "usage:\n";
    for (const Subcommand& sub : SUBCOMMANDS) std::cerr << "  " << program << ' ' << sub.usage << '\n';
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(argv[0]);
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        Usage(argv[0]);
        return 0;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const Subcommand& sub : SUBCOMMANDS) {
        if (name != sub.name) continue;
        try {
            return sub.run(args);
        } catch (const UsageError& e) {
            std::cerr << argv[0] << ' ' << sub.name << ": " << e.what() << "\nusage: " << argv[0] << ' ' << sub.usage
                      << '\n';
            return 2;
        } catch (const std::exception& e) {
            std::cerr << argv[0] << ' ' << sub.name << ": " << e.what() << '\n';
            return 1;
        }
    }
    std::cerr << argv[0] << ": unknown command " << name << '\n';
    return Usage(argv[0]);
}
