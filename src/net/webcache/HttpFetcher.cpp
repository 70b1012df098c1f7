/*
 * Runs web downloads side by side on one thread through a libcurl multi handle. Start builds an
 * easy handle with its own Transfer, which libcurl's callbacks fill while Pump drives the sockets.
 * Pump then turns each finished transfer into a Result, detaches it and frees it. A request that
 * cannot start still gets an id, and its failure waits in a list that the next Pump returns. No
 * lock guards this state, so the calls must not overlap.
 */
#include "net/webcache/HttpFetcher.h"

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

namespace Lumavell::Net {

namespace {

// When the initialisation throws, call_once leaves the flag unset, so the next fetcher to be built
// tries again.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl does not start");
    });
}

}  // namespace

struct HttpFetcher::Transfer {
    std::uint64_t id = 0;
    CURL* easy = nullptr;
    std::vector<std::uint8_t> body;
    std::uint64_t maxBytes = 0;
    bool tooLarge = false;
    double expected = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy != nullptr) curl_easy_cleanup(easy);
    }

    static size_t Write(char* data, size_t size, size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        const size_t bytes = size * count;
        // Tested before appending, so the body never grows past the limit; a body of exactly
        // maxBytes still passes.
        if (t.body.size() + bytes > t.maxBytes) {
            t.tooLarge = true;
            return 0;  // ends the transfer with a write error
        }
        t.body.insert(t.body.end(), data, data + bytes);
        return bytes;
    }

    static int Info(void* self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
        auto& t = *static_cast<Transfer*>(self);
        // The total is 0 while the length is unknown, and expected then stays 0, which Progress
        // reports as 0.
        if (total > 0) t.expected = static_cast<double>(total);
        return 0;
    }
};

struct HttpFetcher::Impl {
    Options options;
    CURLM* multi = nullptr;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers;
    std::vector<Result> failedAtStart;
};

HttpFetcher::HttpFetcher() : HttpFetcher(Options{}) {}

HttpFetcher::HttpFetcher(Options options) : impl_(std::make_unique<Impl>()) {
    // Must come before curl_multi_init, which relies on the global set-up.
    GlobalInit();
    impl_->options = std::move(options);
    impl_->multi = curl_multi_init();
    if (impl_->multi == nullptr) throw std::runtime_error("libcurl: no transfer set");
}

HttpFetcher::~HttpFetcher() {
    // Every easy handle leaves the multi handle before its Transfer cleans it up, and the multi
    // handle itself goes last.
    for (auto& [id, t] : impl_->transfers) {
        if (t->easy != nullptr) curl_multi_remove_handle(impl_->multi, t->easy);
    }
    impl_->transfers.clear();
    curl_multi_cleanup(impl_->multi);
}

std::uint64_t HttpFetcher::Start(const std::string& url) {
    auto t = std::make_unique<Transfer>();
    t->id = impl_->nextId++;
    t->maxBytes = impl_->options.maxBytes;
    const std::uint64_t id = t->id;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        impl_->failedAtStart.push_back({id, "libcurl: no transfer", 0, {}});
        return id;
    }
    t->easy = easy;
    const Options& o = impl_->options;
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    if (!ok) {
        impl_->failedAtStart.push_back({id, "Not a web address: " + url, 0, {}});
        return id;
    }
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // This option counts whole seconds, so the time is rounded up: 1500 ms gives (1500 + 999) /
    // 1000 = 2 s. The minimum of 1 keeps a stall time of 0 from switching the check off.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, static_cast<long>((o.stallTimeout.count() + 999) / 1000)));
    // Refuses a body whose announced length is too large; Transfer::Write stops one that grows too
    // large without such an announcement.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::Write);
    // The raw pointer stays valid after the unique_ptr moves into the map, because the Transfer
    // itself does not move.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::Info);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, t.get());
    // libcurl calls the progress function only when this is 0.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Lumavell");
    if (!o.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, o.caFile.c_str());
    if (curl_multi_add_handle(impl_->multi, easy) != CURLM_OK) {
        impl_->failedAtStart.push_back({id, "libcurl: the transfer does not start", 0, {}});
        return id;
    }
    impl_->transfers.emplace(id, std::move(t));
    return id;
}

// An id that has ended, never started or is unknown is ignored. Otherwise the handle is detached
// first, since erasing the entry destroys it.
void HttpFetcher::Cancel(std::uint64_t id) {
    auto it = impl_->transfers.find(id);
    if (it == impl_->transfers.end()) return;
    curl_multi_remove_handle(impl_->multi, it->second->easy);
    impl_->transfers.erase(it);
}

std::vector<HttpFetcher::Result> HttpFetcher::Pump() {
    std::vector<Result> ended = std::move(impl_->failedAtStart);
    impl_->failedAtStart.clear();
    if (impl_->transfers.empty()) return ended;
    // Each step of a transfer (connect, request, headers, body) needs its own
    // perform: as long as sockets are ready, go on within a small budget
    // instead of one step per frame. Never waits (a poll of 0 ms).
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(1000);
    for (;;) {
        int running = 0;
        curl_multi_perform(impl_->multi, &running);
        int ready = 0;
        // Leaves when nothing is running or no socket is ready; the rest waits for the next Pump.
        if (running == 0 || curl_multi_poll(impl_->multi, nullptr, 0, 0, &ready) != CURLM_OK || ready == 0) break;
        if (std::chrono::steady_clock::now() >= end) break;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(impl_->multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        if (t == nullptr) continue;
        Result r;
        r.id = t->id;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &r.status);
        const CURLcode code = message->data.result;
        // Comes before the general error test, because a body stopped by Write would otherwise be
        // reported as a plain write error.
        if (t->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            r.error = "larger than " + std::to_string(impl_->options.maxBytes) + " bytes";
        } else if (code != CURLE_OK) {
            r.error = t->errorBuffer[0] != '\0' ? std::string(t->errorBuffer) : curl_easy_strerror(code);
        } else if (r.status < 200 || r.status > 299) {
            r.error = "HTTP " + std::to_string(r.status);
        } else {
            r.body = std::move(t->body);
        }
        // The message may not be read after its handle is removed, so its code was copied earlier.
        // The erase comes last, as it frees the Transfer and its easy handle.
        curl_multi_remove_handle(impl_->multi, t->easy);
        const std::uint64_t id = r.id;
        ended.push_back(std::move(r));
        impl_->transfers.erase(id);
    }
    return ended;
}

// With 512 bytes received of 2048 announced the answer is 0.25; the cap at 1 covers a body longer
// than announced.
float HttpFetcher::Progress(std::uint64_t id) const {
    auto it = impl_->transfers.find(id);
    if (it == impl_->transfers.end()) return 1;
    const Transfer& t = *it->second;
    if (t.expected <= 0) return 0;
    return static_cast<float>(std::min(1.0, static_cast<double>(t.body.size()) / t.expected));
}

std::size_t HttpFetcher::ActiveCount() const { return impl_->transfers.size(); }

}  // namespace Lumavell::Net
