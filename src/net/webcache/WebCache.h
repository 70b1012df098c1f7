#pragma once
// Downloads files from web addresses once, keeps them in the cache folder
// ("WebCache" in the data folder) and hands them to the screens as decoded
// textures, texts, or just as stored files; also makes cut covers (cropped to
// a frame, rounded corners) and keeps them as PNG.
//
//   WebCache cache({.rootPath = data / "WebCache", .postToMain = post});
//   cache.LoadTexture(coverUrl, [](TextureLoadJob& job) { image.texture = job.GetData(); });
//   cache.LoadMidi(hash, url, [](FileLoadJob& job) { if (job.GetData()) catalogue.LoadMidis(); });
//   ... every frame: cache.Update(dt);
//
// Only good files are kept: an answer other than 2xx fails, a MIDI's bytes
// must hash (MD5) to its key, a picture must decode; files are written under a
// temporary name and renamed, so a killed game never leaves half a file; a
// cached file found damaged later is removed and fetched again. The folder
// stays under a size limit by removing the least recently used files (at
// start and after downloads), never one a job is using nor one `keep` names.
//
// Threads: everything here runs on the main thread. Downloads move along in
// Update without waiting (libcurl's multi interface); decoding, hashing,
// cutting and writing run on worker threads, whose results reach the main
// thread through `postToMain` (the scheduler's queue), which delivers them at
// once; a result whose message was dropped (a level unloaded) is taken in by
// the next periodic check.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Texture.h"
#include "net/webcache/CacheIndex.h"
#include "net/webcache/DecodeWorkers.h"
#include "net/webcache/HttpFetcher.h"
#include "net/webcache/LoadJob.h"
#include "net/webcache/StorageHosts.h"

namespace Lumavell::Net {

class WebCache final : public Engine::Behaviour {
public:
    static constexpr int MAX_CONCURRENT_DOWNLOAD_COUNT = 4;
    static constexpr int MAX_CONCURRENT_CALLBACK_COUNT = 1;
    static constexpr float CHECK_INTERVAL = 0.05f;
    static constexpr std::uint64_t DEFAULT_SIZE_LIMIT = std::uint64_t{512} << 20;
    static constexpr std::string_view FOLDER = "WebCache";

    struct Options {
        std::filesystem::path rootPath;
        StorageHosts hosts;
        // The live AppConfigProto::networkEndpoint, read when a download is queued.
        std::function<int()> networkEndpoint;
        std::uint64_t sizeLimit = DEFAULT_SIZE_LIMIT;
        // Files never evicted (the catalogue's own MIDIs).
        CacheIndex::Keep keep;
        // Any thread: runs the action on the main thread soon. Unset, results
        // wait for the next check.
        std::function<void(std::function<void()>)> postToMain;
        // After the first delivery of a check, further finished jobs are
        // delivered while this much time has not passed (zero: one per check).
        std::chrono::microseconds deliveryBudget{2000};
        int workerThreads = 2;
        HttpFetcher::Options http;
    };

    // The live cache, or null.
    static WebCache* instance;

    // Creates the folder, removes unfinished downloads of a killed run and
    // evicts down to the size limit. The first cache becomes `instance`.
    explicit WebCache(Options options);
    ~WebCache() override;
    WebCache(const WebCache&) = delete;
    WebCache& operator=(const WebCache&) = delete;

    // Requests; each returns the job (the pending one when the key has one,
    // with the callback added to it).
    std::shared_ptr<TextureLoadJob> LoadTexture(const std::string& url, TextureLoadJob::Callback callback);
    std::shared_ptr<TextureLoadJob> LoadTexture(const std::string& key, const std::string& url,
                                                TextureLoadJob::Callback callback);
    std::shared_ptr<TextLoadJob> LoadText(const std::string& key, const std::string& url,
                                          TextLoadJob::Callback callback);
    std::shared_ptr<FileLoadJob> LoadNull(const std::string& url, FileLoadJob::Callback callback);
    std::shared_ptr<FileLoadJob> LoadNull(const std::string& key, const std::string& url,
                                          FileLoadJob::Callback callback);
    // A MIDI file under its hash: its bytes must hash to it, in the cache and
    // when downloaded.
    std::shared_ptr<FileLoadJob> LoadMidi(const std::string& hash, const std::string& url,
                                          FileLoadJob::Callback callback);
    // The cut of `source` for a frame, under BuildCutKey(sourceKey, ...).
    std::shared_ptr<TextureLoadJob> CutTexture(const std::string& sourceKey,
                                               std::shared_ptr<const Engine::Texture> source, float sizeX, float sizeY,
                                               float borderRadius, TextureLoadJob::Callback callback);

    bool CheckFileExists(const std::string& key) const;
    bool CheckUrlFileExists(const std::string& url) const;
    std::filesystem::path GetLocalFilePath(const std::string& key) const;
    static std::string GetLocalFileNameFromUrl(std::string_view url);
    std::string GetLocalFileUrl(const std::string& key) const;
    bool IsJobPending(const std::string& key) const;
    // Forgets the decoded textures and texts held in memory; files stay.
    void ClearCache();

    // Each frame: moves downloads along, and every CHECK_INTERVAL runs CheckJobs.
    void Update(float dt) override;
    // Moves downloads along and hands finished ones to the workers; a
    // download that ended makes room for the next waiting one at once.
    void Pump();
    // Delivers finished jobs, retires ended downloads, starts waiting ones
    // (newest first, at most MAX_CONCURRENT_DOWNLOAD_COUNT at a time).
    void CheckJobs();
    // Takes in worker results and delivers what has finished (no starts).
    void DeliverFinished();

    // Keys being downloaded, in the order they started.
    std::vector<std::string> ActiveDownloads() const;
    std::size_t PendingCount() const { return pendingLoadJobDict_.size(); }
    std::uint64_t CachedBytes() const { return index_.TotalBytes(); }
    const std::filesystem::path& RootPath() const { return options_.rootPath; }

private:
    using Kind = ILoadJob::Kind;
    using State = ILoadJob::State;

    template <class Job>
    std::shared_ptr<Job> Pending(const std::string& key, typename Job::Callback& callback);
    template <class Job>
    std::shared_ptr<Job> Register(const std::string& key, const std::string& url, Kind kind,
                                  typename Job::Callback callback);
    // A job for `key`: joined to one pending, served from what the cache
    // holds in memory (`held`), read from its file, or downloaded.
    template <class Job, class Held>
    std::shared_ptr<Job> RequestHeld(const Held& held, const std::string& key, const std::string& url, Kind kind,
                                     typename Job::Callback callback);
    std::shared_ptr<TextureLoadJob> RequestTexture(const std::string& key, const std::string& url,
                                                   TextureLoadJob::Callback callback);
    std::shared_ptr<FileLoadJob> RequestFile(const std::string& key, const std::string& url, Kind kind,
                                             const std::string& md5, FileLoadJob::Callback callback);
    // Queues the download, or fails the job when its key or address may not be used.
    void QueueDownload(const std::shared_ptr<ILoadJob>& job);
    void ReadCached(const std::shared_ptr<ILoadJob>& job);
    void StartWork(const std::shared_ptr<ILoadJob>& job, std::function<void(WorkResult&)> work);
    void CollectResults();
    void Apply(const std::shared_ptr<ILoadJob>& job, WorkResult& result);
    void Fail(ILoadJob& job, std::string error);
    void Finish(ILoadJob& job);
    int Deliver();
    // Takes ended downloads out of the active ones and starts waiting ones
    // (newest first) up to MAX_CONCURRENT_DOWNLOAD_COUNT.
    void RetireAndStart();
    void EvictIfNeeded();

    Options options_;
    CacheIndex index_;
    HttpFetcher fetcher_;
    std::unordered_map<std::string, std::shared_ptr<Engine::Texture>> textureDict_;
    std::unordered_map<std::string, std::shared_ptr<const std::string>> textDict_;
    std::list<std::shared_ptr<ILoadJob>> pendingLoadJobList_;
    std::unordered_map<std::string, std::shared_ptr<ILoadJob>> pendingLoadJobDict_;
    std::list<std::shared_ptr<ILoadJob>> activeWwwLoadJobList_;
    std::list<std::shared_ptr<ILoadJob>> wwwLoadJobList_;
    std::vector<std::shared_ptr<ILoadJob>> working_;
    std::unordered_map<std::uint64_t, std::shared_ptr<ILoadJob>> byTransfer_;
    float sinceCheck_ = 0;
    bool wroteSinceEviction_ = false;
    // Messages posted to the main thread find out through this whether the cache still exists.
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
    // Last: stopped (and joined) first, while everything the tasks reach still exists.
    std::unique_ptr<DecodeWorkers> workers_;
};

}  // namespace Lumavell::Net
