/*
 * Serves commands, files and sign-ups from maps in memory, which tests fill beforehand and read
 * back afterwards. Accounts created through the site are written into the handler's map, where a
 * later login finds them. Each of the two classes guards its data with its own mutex, and a test
 * must hold that mutex when it reads while the front is running. Calls can also be parked on
 * purpose, so that a test decides when they finish.
 */
#pragma once
// A stand-in for the commands and the site behind the front: enough to show
// what the front does with calls, their order, the caller's state and
// failures, without any storage.

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/CommandHandler.h"
#include "server/SiteBackend.h"
#include "storage/JsonContext.h"

namespace Lumavell::Server::Front::Testing {

// `mutex` guards `users`, `blocked` and `released`, since calls may arrive on several threads.
// Commands that use only the caller and the arguments take no lock.
class StubHandler : public CommandHandler {
public:
    // Compares the command with each known name in turn; an unknown one falls through to the error
    // at the end. The JSON context is local, so calls on different threads share none.
    CommandOutcome Handle(Caller& caller, std::string_view command, const Jsonf::Value& args) override {
        Jsonf::JsonContext json;
        if (command == "ClAppPing") {
            const Jsonf::Value* time = args.Find("time");
            if (!time || !time->IsNumber()) return CommandOutcome::Error("ClAppPing needs a number time");
            return CommandOutcome::Ok(json.Stringify(*time));
        }
        if (command == "ClAppUserLogin") {
            const Jsonf::Value* name = args.Find("name");
            const Jsonf::Value* password = args.Find("password");
            if (!name || !name->IsString() || !password || !password->IsString())
                return CommandOutcome::Error("ClAppUserLogin needs a name and a password");
            // Held until the return, so `user` stays valid while its name is copied out.
            std::lock_guard lock(mutex);
            auto user = users.find(std::string(name->AsString()));
            if (user == users.end() || user->second != password->AsString())
                return CommandOutcome::Error("Wrong name or password");
            // The caller is passed by reference, so the name is left in the caller's state and a
            // later WhoAmI given that same state shows it before the "@".
            caller.userName = user->first;
            Jsonf::Object result;
            result.Set("name", Jsonf::Value(user->first));
            return CommandOutcome::Ok(json.Stringify(Jsonf::Value(std::move(result))));
        }
        if (command == "WhoAmI") return CommandOutcome::Ok(json.Stringify(caller.userName + "@" + caller.address));
        if (command == "Echo") return CommandOutcome::Ok(json.Stringify(args));
        // Lets a test see what the front makes of an exception from a handler.
        if (command == "Throw") throw std::runtime_error("the stub fails on purpose");
        if (command == "Block") {
            std::unique_lock lock(mutex);
            ++blocked;
            changed.notify_all();
            // Waiting gives up the mutex, so other calls, `WaitBlocked` and `Release` can get in
            // while this one is parked. There is no timeout: a test that sends Block must call
            // `Release`.
            changed.wait(lock, [this] { return released; });
            return CommandOutcome::Ok("true");
        }
        return CommandOutcome::Error("Unknown command " + std::string(command));
    }

    // Returns once at least `count` Block calls have arrived. `blocked` is never lowered, so it
    // counts arrivals, not the calls parked at the moment.
    void WaitBlocked(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return blocked >= count; });
    }
    void Release() {
        std::lock_guard lock(mutex);
        // Stays true from here on, so later Block calls return without waiting.
        released = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::string> users;  // name → password
    int blocked = 0;
    bool released = false;
};

class StubSite : public SiteBackend {
public:
    std::optional<std::string> MidiFile(std::string_view hash) override {
        std::lock_guard lock(mutex);
        // Recorded before the lookup, so names that are not found are listed as well.
        asked.emplace_back(hash);
        auto found = midis.find(std::string(hash));
        if (found == midis.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::string> Cover(std::string_view name) override {
        std::lock_guard lock(mutex);
        asked.emplace_back(name);
        auto found = covers.find(std::string(name));
        if (found == covers.end()) return std::nullopt;
        return found->second;
    }
    // The two mutexes are taken one after the other, never together, so their order cannot cause a
    // deadlock. A taken name returns early and leaves no entry in `signUps`.
    SignUpOutcome SignUp(std::string_view name, std::string_view password, std::string_view address) override {
        if (handler) {
            std::lock_guard lock(handler->mutex);
            // Check and insert happen under one lock, so two sign-ups at the same time cannot both
            // get the name.
            if (handler->users.count(std::string(name))) return {false, "The name " + std::string(name) + " is taken"};
            handler->users[std::string(name)] = std::string(password);
        }
        std::lock_guard lock(mutex);
        signUps.emplace_back(std::string(name) + "@" + std::string(address));
        return {true, "Welcome, " + std::string(name) + "!"};
    }

    std::mutex mutex;
    // Not owned. While it is null no account is kept, and the same name can sign up again and
    // again.
    StubHandler* handler = nullptr;  // where accounts go, so a login can use them
    std::map<std::string, std::string> midis;
    std::map<std::string, std::string> covers;
    std::vector<std::string> asked;  // every name the backend was asked for
    std::vector<std::string> signUps;
};

}  // namespace Lumavell::Server::Front::Testing
