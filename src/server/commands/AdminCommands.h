#pragma once
// The service's admin subcommands, each on the database that --db names (a
// SQLite file path or a postgresql:// address):
//   add-midi FILE.mid [--name N] [--album A] [--song S] [--artist X] [--author P] [--composer P] [--desc D]
//       adds a MIDI file and prints its hash
//   user add NAME            reads the password from the first line of standard input
//   ranking HASH [--page N]  prints the ranking, one play a line: user, score, grade (tab-separated)
//   setting KEY [VALUE]      prints a service setting, or sets it (the version texts and download
//                            pages "ClAppCheckVersion" answers, bundlePath, bundleAdmins)
// Each returns the program's exit code: 0 done, 1 refused or failed (the
// reason on `err`), 2 a usage error.

#include <iosfwd>
#include <string>
#include <vector>

namespace Lumavell::Server {

struct AdminStreams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

// `args` follow the subcommand's name.
int AddMidiCommand(const std::vector<std::string>& args, AdminStreams streams);
int UserCommand(const std::vector<std::string>& args, AdminStreams streams);
int RankingCommand(const std::vector<std::string>& args, AdminStreams streams);
int SettingCommand(const std::vector<std::string>& args, AdminStreams streams);

extern const char* const ADD_MIDI_USAGE;
extern const char* const USER_USAGE;
extern const char* const RANKING_USAGE;
extern const char* const SETTING_USAGE;

}  // namespace Lumavell::Server
