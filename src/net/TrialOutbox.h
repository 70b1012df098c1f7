#pragma once
// The plays waiting for the service. A finished play is first written to a
// file of its own in the outbox folder (atomically and durably), then sent;
// its file goes only when the service has acknowledged it. Each connection,
// once a user has logged in on it (the service keeps plays for players),
// sends what waits, oldest first, a few at a time; a play made off-line or
// before logging in thus reaches the service at the next logged-in connection.
// Every trial carries its playId: a trial sent twice (the answer was lost, or
// the game was killed between the answer and the removal) is stored by the
// service once, so no play is lost or counted twice.
//
// A file that does not read back as a trial is moved aside with a warning;
// one the service refuses (its own error answer) is renamed to end in
// ".refused" and kept, not sent again. Neither holds up the others.
//
// Threads: every method on the main thread. Answers and connection events
// arrive on network threads; they are handed over through `post` (the
// scheduler's main-thread queue) and applied by Pump. An action the queue
// drops (a level unload clears it) is made good by the next Pump: the
// answers wait in the outbox's own list.
//
//   Net::TrialOutbox outbox(dataDir / "Outbox", [&](auto action) { scheduler.ExecuteOnMain(action); });
//   outbox.Attach(&net);
//   outbox.Add(trial);

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/Trial.h"

namespace Lumavell::Net {

class NetManager;

class TrialOutbox {
public:
    static constexpr const char* FOLDER = "Outbox";
    static constexpr const char* REFUSED_SUFFIX = ".refused";
    static constexpr std::size_t MAX_IN_FLIGHT = 4;
    using Post = std::function<void(std::function<void()>)>;
    using SystemClock = std::chrono::system_clock;

    // Creates the folder when missing and removes what a write killed
    // halfway left there.
    TrialOutbox(
        std::filesystem::path folder, Post post,
        std::function<SystemClock::time_point()> now = [] { return SystemClock::now(); });
    ~TrialOutbox();
    TrialOutbox(const TrialOutbox&) = delete;
    TrialOutbox& operator=(const TrialOutbox&) = delete;

    // Sends through `net` from its next logged-in connection on; null
    // detaches. The NetManager must outlive the attachment.
    void Attach(NetManager* net);
    // No more sending and no more posting (the application quits; the main
    // queue may go before this object does). Files stay for the next run.
    void Close();

    // Keeps the play and sends it when the connection is ready. Returns the
    // file's path; throws std::runtime_error when it cannot be written.
    std::filesystem::path Add(const Trial& trial);
    // Applies the answers that have arrived, then sends what waits.
    void Pump();

    // The plays waiting, oldest first.
    std::vector<std::filesystem::path> Waiting() const;
    std::size_t InFlight() const { return inFlight_.size(); }
    const std::filesystem::path& Folder() const { return folder_; }

    // "<UTC yyyymmddThhmmss.mmm>Z-<playId>.json" gives the play id; other
    // names (temporaries, moved-aside files) give none.
    static std::optional<std::string> PlayIdOfFileName(std::string_view fileName);

private:
    struct Shared;
    void Scan();
    void Send(const std::string& fileName);
    void SetAside(const std::string& fileName, const std::string& why);

    std::filesystem::path folder_;
    std::function<SystemClock::time_point()> now_;
    std::shared_ptr<Shared> shared_;
    NetManager* net_ = nullptr;
    int identifiedSubscription_ = 0;
    int statusSubscription_ = 0;
    // Main thread only: names to send on this connection, oldest first, and
    // those sent whose answer has not been applied yet.
    std::deque<std::string> queue_;
    std::set<std::string> inFlight_;
};

}  // namespace Lumavell::Net
