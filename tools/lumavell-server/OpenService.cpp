#include "OpenService.h"

#include "net/ServiceCommands.h"
#include "storage/JsonContext.h"

namespace Lumavell::Server::Tool {

namespace {

// Until the store and its commands are wired in: the connection works end
// to end (ping answers), every other command says it is not there yet.
class PingOnlyHandler : public CommandHandler {
public:
    CommandOutcome Handle(Caller&, std::string_view command, const Jsonf::Value& args) override {
        if (command == Net::ServiceCommands::PING) {
            const Jsonf::Value* time = args.Find("time");
            if (!time || !time->IsNumber()) return CommandOutcome::Error("ClAppPing needs a number time");
            return CommandOutcome::Ok(Jsonf::JsonContext().Stringify(*time));
        }
        return CommandOutcome::Error("Unknown command " + std::string(command));
    }
};

class EmptySite : public SiteBackend {
public:
    std::optional<std::string> MidiFile(std::string_view) override { return std::nullopt; }
    std::optional<std::string> Cover(std::string_view) override { return std::nullopt; }
    SignUpOutcome SignUp(std::string_view, std::string_view, std::string_view) override {
        return {false, "Sign-up is not available on this server"};
    }
};

}  // namespace

Service OpenService(const std::string&, const std::string&) {
    return {std::make_shared<PingOnlyHandler>(), std::make_shared<EmptySite>()};
}

}  // namespace Lumavell::Server::Tool
