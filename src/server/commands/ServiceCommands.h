#pragma once
// The commands behind each service call, over the service's store. Every
// argument member is read strictly (a missing member or one of the wrong kind
// is an error naming it); texts are stored as given and returned as stored.
//
// Choices of this service:
// - Plays are stored for logged-in users only: rankings, comments and the
//   MIDI's counters are per account. A trial from a caller that did not log
//   in is refused with an error saying so, like a trial that fails its check.
// - A trial may carry a trailing `playId` (string): a second upload of the
//   same play id by the same user is answered as a success and not stored
//   again, so a client may resend a play whose answer it never got.
// - Withdrawn plays (left before the end) are checked and stored, count in
//   the MIDI's trials as failed, carry no grade, and never rank.
// - Comments, loves and votes need a logged-in user; comments also a play of
//   the piece that was not withdrawn.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/CommandHandler.h"
#include "server/commands/ChartFigures.h"
#include "server/store/ServiceStore.h"
#include "storage/JsonContext.h"

namespace Lumavell::Server {

struct ServiceCommandOptions {
    // This server's address as clients reach it ("https://host:port", no
    // trailing slash): downloads are answered as its /midi/<hash>.mid.
    std::string publicBaseUrl = "https://localhost:8443";
    // Where "ClAppMidiBundleBuild" writes the catalogue bundle, and the users
    // who may run it. The store's settings "bundlePath" (which wins over this
    // one) and "bundleAdmins" (names separated by commas, added to these) are
    // read at every call, so a host sets them with the admin command line;
    // without a path the command is refused.
    std::string bundlePath;
    std::vector<std::string> bundleAdmins;
    // Failed logins allowed per caller address within a minute.
    int loginFailuresPerMinute = 5;
    // Newest comments answered per MIDI.
    int commentLimit = 100;
    // The time now; the system clock unless a test sets it.
    std::function<UnixMs()> now;
};

class ServiceCommands final : public CommandHandler {
public:
    // The store outlives the handler.
    ServiceCommands(ServiceStore& store, ServiceCommandOptions options);

    CommandOutcome Handle(Caller& caller, std::string_view command, const Jsonf::Value& args) override;

    // Longest comment text taken, in bytes.
    static constexpr std::size_t MAX_COMMENT_BYTES = 4096;

private:
    using Command = std::string (ServiceCommands::*)(Caller&, const Jsonf::Value&);
    struct Entry {
        std::string_view name;
        Command run;
    };
    static const std::vector<Entry>& Commands();

    std::string Ping(Caller& caller, const Jsonf::Value& args);
    std::string Handshake(Caller& caller, const Jsonf::Value& args);
    std::string UserLogin(Caller& caller, const Jsonf::Value& args);
    std::string CheckVersion(Caller& caller, const Jsonf::Value& args);
    std::string MidiListQuery(Caller& caller, const Jsonf::Value& args);
    std::string MidiGet(Caller& caller, const Jsonf::Value& args);
    std::string MidiDownload(Caller& caller, const Jsonf::Value& args);
    std::string TrialUpload(Caller& caller, const Jsonf::Value& args);
    std::string MidiRecordList(Caller& caller, const Jsonf::Value& args);
    std::string MidiCommentList(Caller& caller, const Jsonf::Value& args);
    std::string MidiCommentCreate(Caller& caller, const Jsonf::Value& args);
    std::string MidiAction(Caller& caller, const Jsonf::Value& args);
    std::string Translate(Caller& caller, const Jsonf::Value& args);
    std::string ErrorReport(Caller& caller, const Jsonf::Value& args);
    std::string MidiBundleBuild(Caller& caller, const Jsonf::Value& args);

    std::string CommentListJson(std::string_view hash, const Caller& caller);
    UnixMs Now() const;

    ServiceStore& store_;
    ServiceCommandOptions options_;
    ChartFiguresCache charts_;
    Jsonf::JsonContext json_;
};

}  // namespace Lumavell::Server
