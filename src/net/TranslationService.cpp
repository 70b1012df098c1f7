/*
 * Serves translated texts from a cache in memory and sends unknown ones to the service through a
 * Link. A request goes through Lookup, which returns a text at once or leaves the callback waiting
 * under its key; the answer then fills the cache and calls those waiting. Init comes first, since
 * Load and Flush need its path and Lookup its link. Cache, open questions, recent failures and
 * language sit in one State behind one mutex, kept alive by answers still on their way. The static
 * short forms at the end check the settings before they ask.
 */
#include "net/TranslationService.h"

#include <stdexcept>
#include <utility>

#include "net/NetManager.h"
#include "net/RpcCallback.h"
#include "net/ServiceCommands.h"
#include "net/ServiceResults.h"
#include "storage/TranslationProto.h"
#include "toolkit/AtomicFile.h"
#include "toolkit/FileRead.h"
#include "toolkit/Log.h"

namespace fs = std::filesystem;
using Systemf::Log;

namespace Lumavell::Net {

// Shared with the answers still on their way, so that one arriving after the
// service has gone finds its cache, not freed memory.
struct TranslationService::State {
    // Not recursive: code that holds it must not call a method that locks it again.
    mutable std::mutex mutex;
    std::map<Key, std::string> dict;
    // Questions on their way, with the callbacks waiting for each.
    std::map<Key, std::vector<Callback>> inFlight;
    // Until when a failed question is answered with its source text. An entry goes when its key is
    // looked up after that time, or at Reset.
    std::map<Key, Clock::time_point> failedUntil;
    std::string lang = "en";
};

TranslationService::TranslationService(Options options)
    : options_(std::move(options)), state_(std::make_shared<State>()) {}

TranslationService::~TranslationService() = default;

TranslationService::Link TranslationService::Over(NetManager& net) {
    Link link;
    link.available = [&net] { return net.Available(); };
    link.ask = [&net](const std::string& src, const std::string& lang, const std::string& ns, Answer answer) {
        net.Rpc(ServiceCommands::TRANSLATE, ServiceCommands::TranslateArgs(src, lang, ns),
                [answer = std::move(answer)](std::optional<std::string> error, Jsonf::Value data) {
                    if (error) return answer(std::move(error), {});
                    std::string text;
                    try {
                        text = ServiceResults::ReadTranslation(data);
                    } catch (const std::exception& e) {
                        return answer(std::string("Unexpected answer to ClAppTranslate: ") + e.what(), {});
                    }
                    // Called outside the try block: an exception thrown by `answer` itself is not
                    // taken for an unreadable answer, which would call it a second time.
                    answer(std::nullopt, std::move(text));
                });
    };
    return link;
}

// Sets the link and the path without the lock, so it has to run before other threads ask for
// texts.
void TranslationService::Init(Link link, const fs::path& dataDirectory) {
    link_ = std::move(link);
    filePath_ = dataDirectory / FILE_PATH;
}

void TranslationService::Load() {
    std::error_code missing;
    if (!fs::exists(filePath_, missing)) {
        Log::Info("Translation loaded");
        return;
    }
    std::string text;
    try {
        text = Systemf::ReadFileText(filePath_);
    } catch (const Systemf::FileReadError& e) {
        // Nothing is known about what it holds: keep it, and do not write over it.
        writable_ = false;
        Log::Warning(std::string("Translations are not saved this time: ") + e.what());
        return;
    }
    std::vector<Storage::Protos::Api::TranslationProto> list;
    try {
        list = json_.Parse<std::vector<Storage::Protos::Api::TranslationProto>>(text);
    } catch (const std::exception& e) {
        // Moving the damaged file away frees its name, so the next Flush can write a new one while
        // the old content is kept. If the move fails, saving stays off for the life of this
        // object.
        std::string aside;
        try {
            aside = Systemf::MoveAside(filePath_).filename().string();
        } catch (const std::exception& moveError) {
            writable_ = false;
            Log::Warning(std::string(FILE_PATH) + " is damaged (" + e.what() + ") and cannot be moved aside (" +
                         moveError.what() + "): translations are not saved this time");
            return;
        }
        Log::Warning(std::string(FILE_PATH) + " is damaged (" + e.what() + "): moved aside to " + aside +
                     "; starting without saved translations");
        return;
    }
    {
        // Locked only now, so that other threads do not wait for the disk or the parser.
        std::lock_guard lock(state_->mutex);
        for (auto& entry : list) {
            if (!entry.src || !entry.lang || !entry.ns || !entry.text) continue;
            // Assignment lets the file replace what is already cached, while Seed only fills gaps.
            // Saved texts therefore win whether Load runs before or after Seed.
            state_->dict[{std::move(*entry.src), std::move(*entry.lang), std::move(*entry.ns)}] = std::move(
                *entry.text);
        }
    }
    Log::Info("Translation loaded");
}

// Does nothing before Init has set a path, or after Load found a file it must not write over.
void TranslationService::Flush() {
    if (!writable_ || filePath_.empty()) return;
    std::vector<Storage::Protos::Api::TranslationProto> list;
    {
        // The cache is copied under the lock and written after its release, so slow file work does
        // not hold up lookups.
        std::lock_guard lock(state_->mutex);
        list.reserve(state_->dict.size());
        for (const auto& [key, text] : state_->dict)
            list.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), text});
    }
    try {
        Systemf::WriteFileAtomically(filePath_, json_.Stringify(list));
    } catch (const std::exception& e) {
        Log::Error(std::string("Translations not saved: ") + e.what());
        return;
    }
    Log::Info("Translation flushed");
}

// Seeded texts go too, until Seed is called again. Open questions stay, because their callbacks
// still wait; their answers enter the emptied cache later.
void TranslationService::Reset() {
    {
        std::lock_guard lock(state_->mutex);
        state_->dict.clear();
        state_->failedUntil.clear();
    }
    // Flush takes the lock itself, so the block above has to end first.
    Flush();
}

// Replaces a cached text in memory only; the file follows at the next Flush. It takes effect even
// while a failure for the same key is remembered, because Lookup tries the cache first.
void TranslationService::Set(const std::string& src, const std::string& language, const std::string& ns,
                             const std::string& text) {
    std::lock_guard lock(state_->mutex);
    state_->dict[{src, language, ns}] = text;
}

std::size_t TranslationService::Seed(const std::vector<Storage::Protos::Api::TranslationProto>& table) {
    std::lock_guard lock(state_->mutex);
    std::size_t entered = 0;
    for (const auto& entry : table) {
        if (!entry.src || !entry.lang || !entry.ns || !entry.text) continue;
        // `second` is true only for a new key. With A already cached, a table of A, B and B again
        // counts 1, and the first B stays.
        entered += state_->dict.try_emplace({*entry.src, *entry.lang, *entry.ns}, *entry.text).second ? 1 : 0;
    }
    return entered;
}

std::string TranslationService::Lang() const {
    std::lock_guard lock(state_->mutex);
    return state_->lang;
}

// Texts cached for other languages stay, since the language is part of the key; switching back
// finds them again.
void TranslationService::SetLang(std::string language) {
    std::lock_guard lock(state_->mutex);
    state_->lang = std::move(language);
}

std::size_t TranslationService::CachedCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->dict.size();
}

void TranslationService::Translate(const std::string& src, const std::string& ns, Callback callback) {
    // The source texts of this namespace stand as they are for "en", so neither cache nor service
    // is needed.
    if (ns == UI_APP && Lang() == "en") {
        if (callback) callback(src);
        return;
    }
    // A callback that waits for the answer is called from there.
    std::optional<std::string> now = Lookup(src, ns, callback);
    // Either Lookup returned a text and the callback runs here, or it kept its own copy of the
    // callback for the answer; it never does both.
    if (now && callback) callback(std::move(*now));
}

std::string TranslationService::Translate(const std::string& src, const std::string& ns) {
    if (ns == UI_APP && Lang() == "en") return src;
    return Lookup(src, ns, {}).value_or(src);
}

// Tries in order the cache, a remembered failure, a question already on its way, and last the
// service. Returns nothing only while an answer is awaited; when asking is not possible it returns
// `src`.
std::optional<std::string> TranslationService::Lookup(const std::string& src, const std::string& ns,
                                                      Callback callback) {
    const auto now = options_.now();
    Key key;
    {
        std::lock_guard lock(state_->mutex);
        // The key fixes the language now, so an answer that arrives after SetLang is still stored
        // under the language it was asked for.
        key = {src, state_->lang, ns};
        if (auto hit = state_->dict.find(key); hit != state_->dict.end()) return hit->second;
        if (auto failed = state_->failedUntil.find(key); failed != state_->failedUntil.end()) {
            // With the default of 60 seconds, a failure at second 100 gives the source text up to
            // second 160; from then on the question may go out again.
            if (now < failed->second) return src;
            state_->failedUntil.erase(failed);
        }
        if (auto asked = state_->inFlight.find(key); asked != state_->inFlight.end()) {
            if (callback) asked->second.push_back(std::move(callback));
            return std::nullopt;
        }
        // `available` runs under the lock, so it must not call back into this service.
        if (!link_.ask || !link_.available || !link_.available()) return src;
        // The entry is made even without a callback: its presence marks the question as sent and
        // stops a second request.
        auto& waiting = state_->inFlight[key];
        if (callback) waiting.push_back(std::move(callback));
    }
    // The answer may outlive this object, so it captures copies of what it needs and not `this`.
    std::shared_ptr<State> state = state_;
    const Clock::duration memory = options_.errorMemory;
    auto clock = options_.now;
    // Called with the lock released: the answer may come at once on this thread, and it takes the
    // same lock.
    link_.ask(src, std::get<1>(key), ns,
              [state, key, memory, clock](std::optional<std::string> error, std::string text) {
                  std::vector<Callback> waiting;
                  {
                      std::lock_guard lock(state->mutex);
                      if (auto asked = state->inFlight.find(key); asked != state->inFlight.end()) {
                          // Taken out under the lock but called after it, so a callback may ask
                          // for another translation without a deadlock.
                          waiting = std::move(asked->second);
                          state->inFlight.erase(asked);
                      }
                      if (error) {
                          state->failedUntil[key] = clock() + memory;
                      } else {
                          state->dict[key] = text;
                      }
                  }
                  if (error) {
                      // A lost connection says so itself; what the service refused is an error.
                      const bool connection = *error == NOT_AVAILABLE || *error == CONNECTION_CLOSED;
                      Log::Write(connection ? Systemf::LogLevel::Warning : Systemf::LogLevel::Error,
                                 "Translation: " + *error);
                  }
                  const std::string& shown = error ? std::get<0>(key) : text;
                  for (const Callback& callback : waiting) {
                      // Caught one by one, so that a callback that throws does not keep the others
                      // from their text.
                      try {
                          callback(shown);
                      } catch (const std::exception& e) {
                          Log::Error(std::string("Translation callback: ") + e.what());
                      }
                  }
              });
    return std::nullopt;
}

// Not owned: it has to be set back to null before the service it points to is destroyed.
TranslationService* TranslationServiceExtension::service = nullptr;
std::function<bool()> TranslationServiceExtension::translateUserGeneratedContent;
std::function<std::string()> TranslationServiceExtension::displayLang;

std::string TranslationServiceExtension::Translate(const std::string& text) {
    return service != nullptr ? service->Translate(text, TranslationService::UI_APP) : text;
}

std::string TranslationServiceExtension::Translate(const std::string& text, const std::string& ns) {
    if (service == nullptr || ns == TranslationService::UI_APP) return text;
    if (!translateUserGeneratedContent || !translateUserGeneratedContent()) return text;
    return service->Translate(text, ns);
}

// `displayLang` only decides whether to ask; the target language is the one given to the service
// by SetLang.
std::string TranslationServiceExtension::TranslateVolatile(const std::string& text) {
    if (service == nullptr || !displayLang || displayLang() == "en") return text;
    return service->Translate(text, TranslationService::UI_VOLATILE);
}

std::string TranslationServiceExtension::TranslateArtifact(const std::string& text) {
    if (service == nullptr || !translateUserGeneratedContent || !translateUserGeneratedContent()) return text;
    return service->Translate(text, TranslationService::NAME_ARTIFACT);
}

}  // namespace Lumavell::Net
