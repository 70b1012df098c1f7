/*
 * Serves textures, texts, files and cut pictures by key, from memory, then disk, then the network.
 * A request registers a job, which may read its file on a worker, wait for a download slot or
 * finish at once. Update pumps the downloads, hands their bytes to workers and collects the
 * results, and at intervals delivers callbacks, starts waiting downloads and evicts files. Workers
 * write only to a job's slot, while the job lists and dictionaries belong to the main thread and
 * have no lock. Finishing a job only marks it; its callbacks run later, in Deliver.
 */
#include "net/webcache/WebCache.h"

#include <algorithm>
#include <span>
#include <unordered_set>

#include "net/webcache/CacheKey.h"
#include "net/webcache/CutImage.h"
#include "storage/MiscHelper.h"
#include "toolkit/AtomicFile.h"
#include "toolkit/FileRead.h"
#include "toolkit/Log.h"

namespace fs = std::filesystem;
using Systemf::Log;

namespace Lumavell::Net {

WebCache* WebCache::instance = nullptr;

namespace {

// Upper-case digits are refused because the hash is later compared with the computed one as text,
// where case counts.
bool IsMidiHash(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string Md5(const std::vector<std::uint8_t>& bytes) {
    return MiscHelper::GetHexEncodedMd5Hash(std::span<const std::uint8_t>(bytes));
}

void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes, WorkResult& result) {
    // Deferred: a killed game still finds the old file or the whole new one;
    // a power cut may lose a download, which is fetched again.
    Systemf::WriteFileAtomically(path, std::as_bytes(std::span(bytes)), Systemf::Durability::Deferred);
    // Reached only when the write did not throw, so the index never records a file that failed to
    // be written.
    result.written = true;
    result.fileSize = bytes.size();
}

// A cached file that was found good is the most recently used one, for the
// next run's evictions too.
void MarkUsed(const fs::path& path) {
    // A failure only leaves the file its older time, so it does not spoil the read.
    std::error_code ignored;
    fs::last_write_time(path, fs::file_time_type::clock::now(), ignored);
}

}  // namespace

WebCache::WebCache(Options options) : options_(std::move(options)), index_(options_.rootPath), fetcher_(options_.http) {
    std::error_code error;
    fs::create_directories(options_.rootPath, error);
    if (error) Log::Warning("Web cache: cannot create " + options_.rootPath.string() + ": " + error.message());
    // The scan must come first, so that the eviction knows the files and their sizes. No job
    // exists yet, so only options_.keep shields files here.
    index_.Scan();
    index_.Evict(options_.sizeLimit, options_.keep);
    // Decoders are made ready here, on the main thread, so the workers only use them.
    Engine::Texture::PrepareDecoders();
    workers_ = std::make_unique<DecodeWorkers>(options_.workerThreads);
    // The first cache built becomes the shared instance; a later one leaves it alone.
    if (instance == nullptr) instance = this;
}

WebCache::~WebCache() {
    // Stops and joins the workers first, so no task is still running while the other members are
    // destroyed.
    workers_.reset();
    if (instance == this) instance = nullptr;
}

// --- requests -------------------------------------------------------------

template <class Job>
std::shared_ptr<Job> WebCache::Pending(const std::string& key, typename Job::Callback& callback) {
    auto it = pendingLoadJobDict_.find(key);
    // An aborted job will never run its callbacks, so nobody may join it; the caller registers a
    // new job, which takes over the dictionary entry.
    if (it == pendingLoadJobDict_.end() || it->second->IsAborted()) return nullptr;
    auto job = std::dynamic_pointer_cast<Job>(it->second);
    // The callback is moved away only when a job is joined. After a null return the caller still
    // holds it and can pass it to Register.
    if (job) job->AddCallback(std::move(callback));
    return job;
}

template <class Job>
std::shared_ptr<Job> WebCache::Register(const std::string& key, const std::string& url, Kind kind,
                                        typename Job::Callback callback) {
    std::string address = url;
    if (!url.empty()) {
        // Only the address is rewritten, not the key, so a file fetched from the regional host is
        // found under the same name with any other endpoint. Without an endpoint function, 0
        // leaves the address as it is.
        address = RewriteStorageAddress(url, options_.hosts, options_.networkEndpoint ? options_.networkEndpoint() : 0);
        if (address != url) Log::Info(url + " to " + address);
    }
    auto job = std::make_shared<Job>(key, std::move(address));
    job->kind_ = kind;
    job->AddCallback(std::move(callback));
    // The list holds each job until it is delivered or dropped, while the dictionary knows only
    // the latest job for a key.
    pendingLoadJobList_.push_back(job);
    pendingLoadJobDict_[key] = job;
    return job;
}

std::shared_ptr<TextureLoadJob> WebCache::LoadTexture(const std::string& url, TextureLoadJob::Callback callback) {
    return LoadTexture(CacheKeyFromUrl(url), url, std::move(callback));
}

std::shared_ptr<TextureLoadJob> WebCache::LoadTexture(const std::string& key, const std::string& url,
                                                      TextureLoadJob::Callback callback) {
    return RequestTexture(key, url, std::move(callback));
}

template <class Job, class Held>
std::shared_ptr<Job> WebCache::RequestHeld(const Held& held, const std::string& key, const std::string& url, Kind kind,
                                           typename Job::Callback callback) {
    // A pending job comes first, so that two requests for one key share a single read or download.
    if (auto pending = Pending<Job>(key, callback)) return pending;
    if (auto found = held.find(key); found != held.end()) {
        // Even a result held in memory goes through a job, so the callback never runs inside the
        // request and the caller has the job in hand first. The empty address skips the rewrite,
        // as nothing is fetched.
        auto job = Register<Job>(key, {}, kind, std::move(callback));
        job->data_ = found->second;
        index_.Touch(key);
        Finish(*job);
        return job;
    }
    auto job = Register<Job>(key, url, kind, std::move(callback));
    // Tested before the key is joined to the cache folder, so a key such as "../x" fails instead
    // of naming a file outside it.
    if (!IsPlainFileName(key)) {
        Fail(*job, "the cache key \"" + key + "\" is no plain file name");
    } else if (CheckFileExists(key)) {
        ReadCached(job);
    } else {
        QueueDownload(job);
    }
    return job;
}

std::shared_ptr<TextureLoadJob> WebCache::RequestTexture(const std::string& key, const std::string& url,
                                                         TextureLoadJob::Callback callback) {
    return RequestHeld<TextureLoadJob>(textureDict_, key, url, Kind::Texture, std::move(callback));
}

std::shared_ptr<TextLoadJob> WebCache::LoadText(const std::string& key, const std::string& url,
                                                TextLoadJob::Callback callback) {
    return RequestHeld<TextLoadJob>(textDict_, key, url, Kind::Text, std::move(callback));
}

// Brings the file into the cache without loading it: the job's data is the path alone.
std::shared_ptr<FileLoadJob> WebCache::LoadNull(const std::string& url, FileLoadJob::Callback callback) {
    return RequestFile(CacheKeyFromUrl(url), url, Kind::File, {}, std::move(callback));
}

std::shared_ptr<FileLoadJob> WebCache::LoadNull(const std::string& key, const std::string& url,
                                                FileLoadJob::Callback callback) {
    return RequestFile(key, url, Kind::File, {}, std::move(callback));
}

std::shared_ptr<FileLoadJob> WebCache::LoadMidi(const std::string& hash, const std::string& url,
                                                FileLoadJob::Callback callback) {
    // The hash is both the file's name and the digest its bytes must have.
    return RequestFile(hash, url, Kind::Midi, hash, std::move(callback));
}

std::shared_ptr<FileLoadJob> WebCache::RequestFile(const std::string& key, const std::string& url, Kind kind,
                                                   const std::string& md5, FileLoadJob::Callback callback) {
    if (auto pending = Pending<FileLoadJob>(key, callback)) return pending;
    auto job = Register<FileLoadJob>(key, url, kind, std::move(callback));
    job->expectedMd5_ = md5;
    if (!IsPlainFileName(key)) {
        Fail(*job, "the cache key \"" + key + "\" is no plain file name");
    } else if (kind == Kind::Midi && !IsMidiHash(md5)) {
        Fail(*job, "\"" + key + "\" is no MIDI hash (32 lower-case hexadecimal digits)");
    } else if (!CheckFileExists(key)) {
        QueueDownload(job);
    } else if (kind == Kind::Midi) {
        // A MIDI file already on disk is read again to check its hash, whereas a plain file counts
        // as good once it exists.
        ReadCached(job);
    } else {
        job->data_ = GetLocalFilePath(key);
        index_.Touch(key);
        Finish(*job);
    }
    return job;
}

std::shared_ptr<TextureLoadJob> WebCache::CutTexture(const std::string& sourceKey,
                                                     std::shared_ptr<const Engine::Texture> source, float sizeX,
                                                     float sizeY, float borderRadius,
                                                     TextureLoadJob::Callback callback) {
    // The numbers in the key are truncated: "a.jpg" at 120.7 x 80 with radius 12.5 gives
    // "a.jpg-cut120x80-12.png". Frames that differ only in the fraction therefore share one cut,
    // made for whichever was asked first.
    const std::string key = BuildCutKey(sourceKey, sizeX, sizeY, borderRadius);
    if (auto pending = Pending<TextureLoadJob>(key, callback)) return pending;
    if (auto held = textureDict_.find(key); held != textureDict_.end()) {
        auto job = Register<TextureLoadJob>(key, {}, Kind::Cut, std::move(callback));
        job->data_ = held->second;
        Finish(*job);
        return job;
    }
    // The frame is kept on the job as well as in the key, because a damaged cut file is made again
    // from these exact values.
    auto job = Register<TextureLoadJob>(key, {}, Kind::Cut, std::move(callback));
    job->cutX_ = sizeX;
    job->cutY_ = sizeY;
    job->cutRadius_ = borderRadius;
    if (!source) {
        Fail(*job, "no picture to cut");
    } else if (!IsPlainFileName(key)) {
        Fail(*job, "the cache key \"" + key + "\" is no plain file name");
    } else if (!(std::isfinite(sizeX) && std::isfinite(sizeY) && sizeX > 0 && sizeY > 0) || std::isnan(borderRadius)) {
        Fail(*job, "no frame to cut for");
    } else {
        // A copy: the source may change on the main thread while a worker cuts.
        job->cutSource_ = std::make_shared<const Engine::Texture>(*source);
        if (CheckFileExists(key)) {
            ReadCached(job);
        } else {
            // Empty work on a cut job tells StartWork to make the cut itself.
            StartWork(job, {});
        }
    }
    return job;
}

// --- queries --------------------------------------------------------------

bool WebCache::CheckFileExists(const std::string& key) const {
    if (!IsPlainFileName(key)) return false;
    std::error_code error;
    // A directory of that name or a failed query counts as no file, and the error overload keeps
    // it from throwing.
    return fs::is_regular_file(GetLocalFilePath(key), error);
}

bool WebCache::CheckUrlFileExists(const std::string& url) const { return CheckFileExists(CacheKeyFromUrl(url)); }

fs::path WebCache::GetLocalFilePath(const std::string& key) const { return options_.rootPath / key; }

std::string WebCache::GetLocalFileNameFromUrl(std::string_view url) { return CacheKeyFromUrl(url); }

std::string WebCache::GetLocalFileUrl(const std::string& key) const {
    std::error_code error;
    fs::path path = fs::absolute(GetLocalFilePath(key), error);
    // Falls back to the path as configured when no absolute one can be formed; generic_string
    // gives forward slashes on Windows too.
    return "file://" + (error ? GetLocalFilePath(key) : path).generic_string();
}

bool WebCache::IsJobPending(const std::string& key) const {
    auto it = pendingLoadJobDict_.find(key);
    // An aborted job stays in the dictionary until Deliver drops it, so its entry alone does not
    // mean pending.
    return it != pendingLoadJobDict_.end() && !it->second->IsAborted();
}

void WebCache::ClearCache() {
    // Lets go of the memory copies only. The files stay, and a texture or text still held
    // elsewhere lives on; the next request reads it from disk again.
    textureDict_.clear();
    textDict_.clear();
}

std::vector<std::string> WebCache::ActiveDownloads() const {
    std::vector<std::string> keys;
    for (const auto& job : activeWwwLoadJobList_) {
        // A job whose transfer has ended can stay in this list until RetireAndStart removes it, so
        // the state decides.
        if (job->state_ == State::Downloading) keys.push_back(job->GetKey());
    }
    return keys;
}

// --- the work -------------------------------------------------------------

void WebCache::QueueDownload(const std::shared_ptr<ILoadJob>& job) {
    if (!IsWebAddress(job->url_)) {
        Fail(*job, "only http and https addresses are fetched");
        return;
    }
    job->state_ = State::Waiting;
    job->downloadEnded_ = false;
    // New downloads go to the front, where RetireAndStart takes them: requests A, B, C that all
    // wait are started as C, B, A. What was asked for last comes first.
    wwwLoadJobList_.push_front(job);
}

void WebCache::ReadCached(const std::shared_ptr<ILoadJob>& job) {
    // The worker gets copies of all it needs, so it never reads the job while the main thread
    // changes it.
    const fs::path path = GetLocalFilePath(job->GetKey());
    const Kind kind = job->kind_;
    const std::string key = job->GetKey();
    const std::string md5 = job->expectedMd5_;
    const std::uint64_t maxBytes = options_.http.maxBytes;
    StartWork(job, [path, kind, key, md5, maxBytes](WorkResult& r) {
        std::string damage;
        try {
            if (kind == Kind::Text) {
                r.text = std::make_shared<const std::string>(Systemf::ReadFileText(path, maxBytes));
                r.fileSize = r.text->size();
            } else {
                std::vector<std::uint8_t> bytes = Systemf::ReadFileBytes(path, maxBytes);
                r.fileSize = bytes.size();
                if (kind == Kind::Midi) {
                    // A wrong hash is handled like an unreadable file: both set the damage text,
                    // which leads to the removal below.
                    if (Md5(bytes) != md5) damage = "its bytes do not hash to its name";
                } else {
                    r.texture = Engine::Texture::Decode(bytes, key);
                }
            }
        } catch (const std::exception& e) {
            damage = e.what();
        }
        if (damage.empty()) {
            r.read = true;
            MarkUsed(path);
            return;
        }
        std::error_code ignored;
        // Removed so that the damaged file is not found again by a later request; whether the
        // removal works is not checked.
        fs::remove(path, ignored);
        // Throws away whatever was filled in before the damage showed, such as the file size, so
        // that only the retry is reported.
        r = WorkResult{};
        r.again = true;
        r.damage = std::move(damage);
    });
}

void WebCache::StartWork(const std::shared_ptr<ILoadJob>& job, std::function<void(WorkResult&)> work) {
    if (!work && job->kind_ == Kind::Cut) {
        // The task shares ownership of the picture, so it stays alive even after Finish has
        // released the job's own reference.
        std::shared_ptr<const Engine::Texture> source = job->cutSource_;
        const float x = job->cutX_, y = job->cutY_, radius = job->cutRadius_;
        const fs::path path = GetLocalFilePath(job->GetKey());
        work = [source, x, y, radius, path](WorkResult& r) {
            std::shared_ptr<Engine::Texture> cut = CutImage(*source, x, y, radius);
            // The cut is handed over only after the file is written; an exception before that
            // fails the job without a texture.
            Write(path, cut->EncodePng(), r);
            r.texture = std::move(cut);
        };
    }
    // Shared by the job and the task, so the worker still has a place to write when the job is
    // gone.
    auto slot = std::make_shared<WorkSlot>();
    job->slot_ = slot;
    job->state_ = State::Working;
    working_.push_back(job);
    // Expires with the cache. The posted call below may run after the cache is destroyed and must
    // not use this then.
    std::weak_ptr<char> alive = alive_;
    workers_->Post([slot, work = std::move(work), notify = options_.postToMain, alive, this] {
        try {
            work(slot->result);
        } catch (const std::exception& e) {
            slot->result.error = e.what();
        } catch (...) {
            slot->result.error = "failed";
        }
        // Set last, after success or failure. The release pairs with the acquire in
        // CollectResults, so a main thread that sees ready also sees the complete result.
        slot->ready.store(true, std::memory_order_release);
        if (notify) {
            notify([alive, this] {
                if (!alive.expired()) DeliverFinished();
            });
        }
    });
}

void WebCache::CollectResults() {
    // Goes by index, because Apply can start new work and so append to working_, which could
    // invalidate iterators.
    for (std::size_t i = 0; i < working_.size();) {
        std::shared_ptr<ILoadJob> job = working_[i];
        if (!job->slot_->ready.load(std::memory_order_acquire)) {
            ++i;
            continue;
        }
        // The last job fills the gap and i stays put, so the moved job is looked at next. The
        // order of the list is not kept.
        working_[i] = std::move(working_.back());
        working_.pop_back();
        WorkResult result = std::move(job->slot_->result);
        // Cleared before Apply, which may give the job a new slot for a second try.
        job->slot_.reset();
        Apply(job, result);
    }
}

void WebCache::Apply(const std::shared_ptr<ILoadJob>& job, WorkResult& result) {
    const std::string& key = job->GetKey();
    // The job stays unfinished and keeps its callbacks while it is retried, so the requester sees
    // only a longer wait. A cut still has its source, as Finish has not run; anything else waits
    // for a download slot again.
    if (result.again) {
        Log::Warning("Web cache: " + key + " is damaged (" + result.damage + "); fetching it again");
        index_.Forget(key);
        if (job->kind_ == Kind::Cut) {
            StartWork(job, {});
        } else {
            QueueDownload(job);
        }
        return;
    }
    if (!result.error.empty()) {
        Fail(*job, result.error);
        return;
    }
    // A plain re-read is recorded too, which keeps the index in step with the size found on disk.
    if (result.written || result.read) index_.Record(key, result.fileSize);
    if (result.written) wroteSinceEviction_ = true;
    switch (job->kind_) {
        case Kind::Texture:
        case Kind::Cut:
            // Copied into the dictionary before the next line moves it into the job. This happens
            // for an aborted job too, so its finished work serves the next request.
            textureDict_[key] = result.texture;
            static_cast<TextureLoadJob&>(*job).data_ = std::move(result.texture);
            break;
        case Kind::Text:
            textDict_[key] = result.text;
            static_cast<TextLoadJob&>(*job).data_ = std::move(result.text);
            break;
        case Kind::File:
        case Kind::Midi: static_cast<FileLoadJob&>(*job).data_ = GetLocalFilePath(key); break;
    }
    Finish(*job);
}

// The job's data stays null or empty, and its callbacks still run unless it was aborted, so they
// must be ready for a missing result. An aborted job fails without a warning.
void WebCache::Fail(ILoadJob& job, std::string error) {
    job.error_ = std::move(error);
    // A missing cover is no error the player has to see: a warning, not a banner.
    if (!job.IsAborted()) Log::Warning((job.url_.empty() ? job.GetKey() : job.url_) + " " + job.error_);
    Finish(job);
}

// The last step of every job, good or failed. It releases the copied source picture, which could
// otherwise live as long as someone holds the job.
void WebCache::Finish(ILoadJob& job) {
    job.state_ = State::Done;
    job.finished_ = true;
    job.cutSource_.reset();
}

// --- the periodic check ---------------------------------------------------

void WebCache::Update(float dt) {
    // Network and worker results move on at every call; only the callbacks, the regular start of
    // downloads and the eviction wait for the interval.
    Pump();
    sinceCheck_ += dt;
    if (sinceCheck_ >= CHECK_INTERVAL) {
        // Carries the excess over to keep the rhythm, but at most one interval. After a pause of
        // ten intervals the nine left over become one, so the missed checks are not all made up.
        sinceCheck_ = std::min(sinceCheck_ - CHECK_INTERVAL, CHECK_INTERVAL);
        CheckJobs();
    }
}

void WebCache::Pump() {
    std::vector<HttpFetcher::Result> results = fetcher_.Pump();
    for (HttpFetcher::Result& ended : results) {
        auto it = byTransfer_.find(ended.id);
        // A transfer that no job waits for any more has no entry, and its result is dropped.
        if (it == byTransfer_.end()) continue;
        std::shared_ptr<ILoadJob> job = std::move(it->second);
        byTransfer_.erase(it);
        // Only marks the slot as free; the job leaves the active list in RetireAndStart, so that
        // list is changed in one place.
        job->downloadEnded_ = true;
        job->progress_ = 1;
        if (!ended.error.empty()) {
            Fail(*job, ended.error);
            continue;
        }
        const fs::path path = GetLocalFilePath(job->GetKey());
        const Kind kind = job->kind_;
        const std::string key = job->GetKey();
        const std::string md5 = job->expectedMd5_;
        StartWork(job, [path, kind, key, md5, bytes = std::move(ended.body)](WorkResult& r) {
            // Checked before anything is written: a bad answer never replaces a good file.
            if (kind == Kind::Midi && Md5(bytes) != md5)
                throw std::runtime_error("the downloaded bytes do not hash to " + md5);
            // Decoded before the write, so bytes on which the decoder throws never reach the cache
            // folder.
            if (kind == Kind::Texture) r.texture = Engine::Texture::Decode(bytes, key);
            if (kind == Kind::Text) r.text = std::make_shared<const std::string>(bytes.begin(), bytes.end());
            Write(path, bytes, r);
        });
    }
    // A download slot that frees is used at once, not at the next check:
    // a screen of covers arrives in half the time.
    if (!results.empty()) RetireAndStart();
    for (const auto& job : activeWwwLoadJobList_) {
        if (job->state_ == State::Downloading) job->progress_ = fetcher_.Progress(job->transfer_);
    }
    CollectResults();
}

void WebCache::CheckJobs() {
    // Results are taken in first, so that work finished since the last Pump can be delivered in
    // this same check.
    CollectResults();
    Deliver();

    // Runs after the callbacks, so downloads they asked for or aborted are dealt with at once.
    RetireAndStart();

    EvictIfNeeded();
}

void WebCache::RetireAndStart() {
    int retired = 0;
    for (auto it = activeWwwLoadJobList_.begin(); it != activeWwwLoadJobList_.end();) {
        ILoadJob& job = **it;
        // An abort only sets a flag; the transfer is stopped here. Its entry in byTransfer_ goes
        // as well, and the job is finished so that Deliver can drop it.
        if (!job.downloadEnded_ && job.IsAborted()) {
            fetcher_.Cancel(job.transfer_);
            byTransfer_.erase(job.transfer_);
            job.downloadEnded_ = true;
            Fail(job, "aborted");
        }
        if (!job.downloadEnded_) {
            ++it;
            continue;
        }
        it = activeWwwLoadJobList_.erase(it);
        ++retired;
    }
    if (retired > 0) Log::Info("DL finish " + std::to_string(retired));

    int started = 0;
    while (!wwwLoadJobList_.empty() &&
           activeWwwLoadJobList_.size() < static_cast<std::size_t>(MAX_CONCURRENT_DOWNLOAD_COUNT)) {
        std::shared_ptr<ILoadJob> job = std::move(wwwLoadJobList_.front());
        wwwLoadJobList_.pop_front();
        // A job aborted while it waited is finished without ever taking a download slot, and the
        // loop goes on to the next.
        if (job->IsAborted()) {
            Fail(*job, "aborted");
            continue;
        }
        job->transfer_ = fetcher_.Start(job->url_);
        job->state_ = State::Downloading;
        // The entry must be made before the next line moves the job away.
        byTransfer_[job->transfer_] = job;
        activeWwwLoadJobList_.push_back(std::move(job));
        ++started;
    }
    if (started > 0) Log::Info("DL start " + std::to_string(started));
}

void WebCache::DeliverFinished() {
    CollectResults();
    Deliver();
}

int WebCache::Deliver() {
    const auto start = std::chrono::steady_clock::now();
    int delivered = 0, dropped = 0;
    for (auto it = pendingLoadJobList_.begin(); it != pendingLoadJobList_.end();) {
        if (!(*it)->IsFinished()) {
            ++it;
            continue;
        }
        std::shared_ptr<ILoadJob> job = std::move(*it);
        // Out of the lists before its callbacks run, so that a callback asking
        // for the same key again makes a new job instead of joining this one.
        it = pendingLoadJobList_.erase(it);
        // After an abort a newer job may own this key; its entry must stay, so only an entry for
        // this very job is removed.
        if (auto entry = pendingLoadJobDict_.find(job->GetKey());
            entry != pendingLoadJobDict_.end() && entry->second == job)
            pendingLoadJobDict_.erase(entry);
        // Dropped jobs run no callbacks and do not count towards the limit below.
        if (job->IsAborted()) {
            ++dropped;
            continue;
        }
        job->ExecuteCallback();
        ++delivered;
        // Stops only when both limits are reached: the minimum count is delivered even when slow,
        // and quick callbacks go on past it until the time is used up. The rest stay in the list
        // for the next delivery.
        if (delivered >= MAX_CONCURRENT_CALLBACK_COUNT &&
            std::chrono::steady_clock::now() - start >= options_.deliveryBudget)
            break;
    }
    if (delivered + dropped > 0)
        Log::Info("Job finish " + std::to_string(delivered) + " abort " + std::to_string(dropped));
    return delivered;
}

void WebCache::EvictIfNeeded() {
    // Without a new file since the last run the total has not grown through this cache, so the
    // check costs nothing.
    if (!wroteSinceEviction_) return;
    wroteSinceEviction_ = false;
    if (index_.TotalBytes() <= options_.sizeLimit) return;
    // Files of pending jobs are spared whatever their age, so a path or picture about to be
    // delivered does not lose its file first.
    std::unordered_set<std::string> inUse;
    for (const auto& job : pendingLoadJobList_) inUse.insert(job->GetKey());
    for (const auto& job : working_) inUse.insert(job->GetKey());
    index_.Evict(options_.sizeLimit,
                 [&](const std::string& key) { return inUse.contains(key) || (options_.keep && options_.keep(key)); });
}

}  // namespace Lumavell::Net
