#pragma once
// A request to the web cache: one job per key, shared by every request for
// that key while it is pending, delivered to its callbacks by the cache's
// periodic check on the main thread. A job's data is its result (null or
// empty when it failed; Error() says why).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/Texture.h"
#include "toolkit/Log.h"

namespace Lumavell::Net {

// What a worker thread hands back for a job; read by the main thread once
// `ready` is set.
struct WorkResult {
    std::string error;
    bool again = false;  // the cached file was damaged and is gone: fetch (or cut) again
    std::string damage;  // what was wrong with it, logged by the main thread
    std::shared_ptr<Engine::Texture> texture;
    std::shared_ptr<const std::string> text;
    bool written = false;  // the cache file was (re)written
    bool read = false;     // the cache file was read and found good
    std::uint64_t fileSize = 0;
};

struct WorkSlot {
    std::atomic<bool> ready{false};
    WorkResult result;
};

class ILoadJob {
public:
    virtual ~ILoadJob() = default;
    ILoadJob(const ILoadJob&) = delete;
    ILoadJob& operator=(const ILoadJob&) = delete;

    const std::string& GetKey() const { return key_; }
    // 0 to 1: the download's share received; 1 once finished.
    float GetProgress() const { return finished_ ? 1.0f : progress_; }
    bool IsFinished() const { return finished_; }
    // The job is dropped without callbacks; a new request for its key makes a
    // new job. A download that has not ended is cancelled.
    void Abort() { aborted_ = true; }
    bool IsAborted() const { return aborted_; }
    virtual void ExecuteCallback() = 0;

    // Why the job failed; empty when it succeeded.
    const std::string& Error() const { return error_; }
    // The address downloaded (after the regional rewrite); empty for cuts.
    const std::string& Url() const { return url_; }

protected:
    ILoadJob(std::string key, std::string url) : key_(std::move(key)), url_(std::move(url)) {}
    void CheckFinished() const {
        if (!finished_) throw std::logic_error("Job not finished!");
    }

private:
    friend class WebCache;
    enum class Kind { Texture, Text, File, Midi, Cut };
    enum class State { Waiting, Downloading, Working, Done };

    std::string key_;
    std::string url_;
    std::string error_;
    float progress_ = 0;
    bool finished_ = false;
    bool aborted_ = false;

    // The cache's own bookkeeping.
    Kind kind_ = Kind::File;
    State state_ = State::Done;
    std::string expectedMd5_;
    std::uint64_t transfer_ = 0;
    bool downloadEnded_ = false;  // leaves the active downloads at the next check
    std::shared_ptr<WorkSlot> slot_;
    std::shared_ptr<const Engine::Texture> cutSource_;
    float cutX_ = 0, cutY_ = 0, cutRadius_ = 0;
};

template <class T>
class LoadJob final : public ILoadJob {
public:
    using Callback = std::function<void(LoadJob<T>&)>;

    LoadJob(std::string key, std::string url) : ILoadJob(std::move(key), std::move(url)) {}

    // Throws std::logic_error "Job not finished!" before the job finishes.
    const T& GetData() const {
        CheckFinished();
        return data_;
    }
    const std::vector<Callback>& GetCallbacks() const { return callbacks_; }
    // A null callback is not added.
    void AddCallback(Callback callback) {
        if (callback) callbacks_.push_back(std::move(callback));
    }
    // Each callback once, in the order added; one that throws is logged and
    // the rest of this job's are skipped.
    void ExecuteCallback() override {
        if (callbacksCalled_) return;
        callbacksCalled_ = true;
        try {
            for (Callback& callback : callbacks_) callback(*this);
        } catch (const std::exception& e) {
            Systemf::Log::Error(std::string("Web cache callback of ") + GetKey() + ": " + e.what());
        } catch (...) {
            Systemf::Log::Error("Web cache callback of " + GetKey() + " failed");
        }
    }

private:
    friend class WebCache;
    std::vector<Callback> callbacks_;
    T data_{};
    bool callbacksCalled_ = false;
};

using TextureLoadJob = LoadJob<std::shared_ptr<Engine::Texture>>;
using TextLoadJob = LoadJob<std::shared_ptr<const std::string>>;
// The cache file's path once it is in place.
using FileLoadJob = LoadJob<std::optional<std::filesystem::path>>;

}  // namespace Lumavell::Net
