/*
 * Keeps finished plays as files in a folder until the service has stored them. Add writes the file
 * and queues its name; Pump applies answers that have come in, then sends queued files while a
 * user is logged in. Network threads touch only the Shared part: they store the answer and post a
 * request for another Pump. The queue and the set of names in flight have no lock, so Add, Pump,
 * Attach and Close belong on the main thread. A file leaves the folder's waiting names when it is
 * stored, refused or found damaged; after a lost connection it stays for the next login.
 */
#include "net/TrialOutbox.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <exception>
#include <mutex>
#include <system_error>

#include "net/NetManager.h"
#include "net/RpcCallback.h"
#include "net/ServiceCommands.h"
#include "storage/JsonContext.h"
#include "storage/MiscHelper.h"
#include "toolkit/AtomicFile.h"
#include "toolkit/FileRead.h"
#include "toolkit/Log.h"

namespace Lumavell::Net {

using Systemf::Log;

namespace {

const Jsonf::JsonContext json;
// A trial is a few hundred bytes; anything far larger is no trial of ours.
constexpr std::size_t MAX_FILE_BYTES = 64 * 1024;
constexpr std::size_t PLAY_ID_LENGTH = 32;
constexpr std::string_view EXTENSION = ".json";
// "20261224T125301.123Z"
constexpr std::size_t TIME_LENGTH = 20;

bool IsLowerHex(std::string_view text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// UTC with fixed widths, so that sorting names as text sorts them by time. 1500 ms after the epoch
// gives "19700101T000001.500Z", 20 characters as TIME_LENGTH says.
std::string TimeText(TrialOutbox::SystemClock::time_point at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

// These two mean the service gave no verdict, so the trial keeps its file; other errors count as a
// refusal.
bool IsConnectionError(const std::string& error) { return error == NOT_AVAILABLE || error == CONNECTION_CLOSED; }

}  // namespace

// What the network threads share with the main thread.
struct TrialOutbox::Shared {
    struct Answer {
        std::string fileName;
        // Empty when the service stored the trial.
        std::optional<std::string> error;
    };

    std::mutex mutex;
    bool closed = false;  // guarded; `post` is only called under the lock, so never after Close
    Post post;
    std::vector<Answer> answers;  // guarded
    // Read only by the posted action, after it has found `closed` false.
    TrialOutbox* owner = nullptr;
    std::atomic<bool> ready{false};  // a user is logged in on the current connection
    std::atomic<bool> rescan{true};  // read the folder again before sending
};

namespace {

// Asks the main thread for a Pump. The action checks `closed` there, where
// Close runs too, so it never reaches a closed or destroyed outbox.
template <class SharedPtr>
void RequestPump(const SharedPtr& shared) {
    // `post` runs under this lock, so it may only queue the action: run at once, the action would
    // lock the same mutex again.
    std::lock_guard lock(shared->mutex);
    if (shared->closed || !shared->post) return;
    shared->post([shared] {
        {
            // The lock ends with this block because Pump takes it as well.
            std::lock_guard inner(shared->mutex);
            if (shared->closed) return;
        }
        shared->owner->Pump();
    });
}

}  // namespace

// Throws if the folder cannot be created. Files from earlier runs are not read here: `rescan`
// starts true, so the first Pump that may send finds them.
TrialOutbox::TrialOutbox(std::filesystem::path folder, Post post, std::function<SystemClock::time_point()> now)
    : folder_(std::move(folder)), now_(std::move(now)), shared_(std::make_shared<Shared>()) {
    shared_->post = std::move(post);
    shared_->owner = this;
    std::filesystem::create_directories(folder_);
    Systemf::RemoveStaleTemporaries(folder_);
}

TrialOutbox::~TrialOutbox() { Close(); }

// Replaces the connection; null only detaches. The old one is still used to unsubscribe, so it has
// to be alive at this call.
void TrialOutbox::Attach(NetManager* net) {
    if (net_ != nullptr) {
        net_->onIdentifiedEvent.Unsubscribe(identifiedSubscription_);
        net_->onNetStatusChangedEvent.Unsubscribe(statusSubscription_);
    }
    // Sending stops until the new connection reports a login.
    shared_->ready = false;
    net_ = net;
    if (net_ == nullptr) return;
    // The listeners hold the shared part only: one removed during a raise
    // may still run once, after this object has gone.
    identifiedSubscription_ = net_->onIdentifiedEvent.Subscribe([shared = shared_](bool loggedIn) {
        // Sent as nobody's, a play would be refused and set aside: it waits for a login.
        shared->ready = loggedIn;
        if (!loggedIn) return;
        // Trials cut off by a lost connection are no longer queued, only on disk; reading the
        // folder again brings them back. Set before the request, so that the Pump it causes sees
        // it.
        shared->rescan = true;
        RequestPump(shared);
    });
    statusSubscription_ = net_->onNetStatusChangedEvent.Subscribe([shared = shared_](NetStatus status) {
        // Being online does not set `ready`: only a login does.
        if (status != NetStatus::ONLINE) {
            shared->ready = false;
            return;
        }
        // Every answered ping: answers a dropped action left waiting are applied.
        RequestPump(shared);
    });
}

// Final: `closed` is never set back. Answers arriving later are dropped and their files stay, so a
// later run sends them again under the same playId. A second call does no harm.
void TrialOutbox::Close() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closed = true;
    }
    Attach(nullptr);
}

std::optional<std::string> TrialOutbox::PlayIdOfFileName(std::string_view name) {
    // 20 + 1 + 32 + 5 = 58 characters. Checked first, so that the fixed positions below exist.
    if (name.size() != TIME_LENGTH + 1 + PLAY_ID_LENGTH + EXTENSION.size()) return std::nullopt;
    if (name.substr(name.size() - EXTENSION.size()) != EXTENSION || name[TIME_LENGTH] != '-') return std::nullopt;
    for (std::size_t i = 0; i < TIME_LENGTH; ++i) {
        const char c = name[i];
        // Positions 8, 15 and 19 hold 'T', '.' and 'Z', the others digits. Whether they form a
        // real date is not checked.
        const bool ok = i == 8 ? c == 'T' : i == 15 ? c == '.' : i == 19 ? c == 'Z' : (c >= '0' && c <= '9');
        if (!ok) return std::nullopt;
    }
    const std::string_view id = name.substr(TIME_LENGTH + 1, PLAY_ID_LENGTH);
    if (!IsLowerHex(id, PLAY_ID_LENGTH)) return std::nullopt;
    return std::string(id);
}

std::filesystem::path TrialOutbox::Add(const Trial& trial) {
    TrialUpload upload;
    static_cast<Trial&>(upload) = trial;
    // Each random byte gives two digits, hence half the length.
    upload.playId = MiscHelper::GetSecureRandomStringHex(PLAY_ID_LENGTH / 2);
    const std::string name = TimeText(now_()) + "-" + upload.playId + std::string(EXTENSION);
    const std::filesystem::path path = folder_ / name;
    // Written before anything is queued or sent: if this throws, no trial is queued, and once it
    // returns the play is on disk.
    Systemf::WriteFileAtomically(path, json.Stringify(upload));
    Log::Info("Trial " + upload.playId + " kept in the outbox");
    queue_.push_back(name);
    Pump();
    return path;
}

// Includes trials in flight. A folder that cannot be opened gives an empty list.
std::vector<std::filesystem::path> TrialOutbox::Waiting() const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        if (PlayIdOfFileName(entry.path().filename().string())) files.push_back(entry.path());
    }
    // All paths share the folder, so the time at the start of the name decides: oldest first.
    std::sort(files.begin(), files.end());
    return files;
}

void TrialOutbox::Scan() {
    queue_.clear();
    for (const std::filesystem::path& path : Waiting()) {
        std::string name = path.filename().string();
        // A file in flight is still in the folder; queued again, it would be sent a second time.
        if (!inFlight_.contains(name)) queue_.push_back(std::move(name));
    }
}

void TrialOutbox::Pump() {
    std::vector<Shared::Answer> answers;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->closed) return;
        // Taken out in one step, so network threads can add answers while these are applied to the
        // files.
        answers.swap(shared_->answers);
    }
    for (Shared::Answer& answer : answers) {
        // Done for each outcome, and before sending, since it frees a place under MAX_IN_FLIGHT.
        inFlight_.erase(answer.fileName);
        const std::filesystem::path path = folder_ / answer.fileName;
        if (!answer.error) {
            std::error_code error;
            std::filesystem::remove(path, error);
            // Left behind, it is sent again and the service stores it once.
            if (error) Log::Warning("The sent trial " + path.string() + " could not be removed: " + error.message());
            else Log::Info("Trial " + answer.fileName + " stored by the service");
        } else if (IsConnectionError(*answer.error)) {
            Log::Info("Trial " + answer.fileName + " waits for the next connection: " + *answer.error);
        } else {
            SetAside(answer.fileName, *answer.error);
        }
    }
    if (net_ == nullptr || !shared_->ready) return;
    // The flag is cleared before the folder is read, so a login during Scan sets it again for the
    // next Pump.
    if (shared_->rescan.exchange(false)) Scan();
    // A damaged file takes no place in flight, so the loop goes on to the next name.
    while (inFlight_.size() < MAX_IN_FLIGHT && !queue_.empty()) {
        std::string name = std::move(queue_.front());
        queue_.pop_front();
        if (!inFlight_.contains(name)) Send(name);
    }
}

void TrialOutbox::Send(const std::string& name) {
    const std::filesystem::path path = folder_ / name;
    TrialUpload upload;
    try {
        const std::string text = Systemf::ReadFileText(path, MAX_FILE_BYTES);
        upload = json.Parse<TrialUpload>(text);
        // The service recognises a repeated play by its playId, so content and name have to agree
        // before it goes out.
        if (upload.playId != PlayIdOfFileName(name)) throw std::runtime_error("its playId is not its name's");
        if (!IsLowerHex(upload.hash, 32)) throw std::runtime_error("its hash is no MD5 in hexadecimal");
    } catch (const std::exception& e) {
        std::error_code error;
        if (!std::filesystem::exists(path, error)) return;  // gone meanwhile: nothing to send
        try {
            const std::filesystem::path aside = Systemf::MoveAside(path);
            Log::Warning("The outbox file " + path.string() + " is damaged (" + e.what() + "); moved aside to " +
                         aside.filename().string());
        } catch (const std::exception& moveError) {
            // The file keeps its name here and is tried again after the next scan.
            Log::Warning("The outbox file " + path.string() + " is damaged (" + e.what() +
                         ") and could not be moved aside: " + moveError.what());
        }
        return;
    }
    // Holds the name back from later scans until Pump has applied the answer.
    inFlight_.insert(name);
    // The answer may come at once, on this thread (not connected): it waits
    // in the list like any other.
    net_->Rpc(ServiceCommands::TRIAL_UPLOAD, upload,
              [shared = shared_, name](std::optional<std::string> error, Jsonf::Value) {
                  {
                      // Released before RequestPump, which locks the same mutex.
                      std::lock_guard lock(shared->mutex);
                      if (shared->closed) return;
                      shared->answers.push_back({name, std::move(error)});
                  }
                  RequestPump(shared);
              });
}

// Renames instead of deleting, so the play is kept. The longer name no longer passes
// PlayIdOfFileName, so scans skip it; if the rename fails, the trial is sent again after the next
// login.
void TrialOutbox::SetAside(const std::string& name, const std::string& why) {
    const std::filesystem::path path = folder_ / name;
    std::filesystem::path refused = path;
    refused += REFUSED_SUFFIX;
    std::error_code error;
    std::filesystem::rename(path, refused, error);
    Log::Warning(
        "The service refused the trial " + name + ": " + why +
        (error ? "; it could not be set aside: " + error.message() : "; kept as " + refused.filename().string()));
}

}  // namespace Lumavell::Net
