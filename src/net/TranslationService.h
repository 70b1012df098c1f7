#pragma once
// Texts in the player's display language through the on-line service, each
// asked for once per language and namespace and remembered in
// "Translations.json" in the data folder.
//
//   TranslationService translations;
//   translations.Init(TranslationService::Over(net), dataDirectory);
//   translations.Load();                  // a damaged file is moved aside
//   translations.SetLang("de");
//   std::string shown = translations.Translate("Play", TranslationService::UI_APP);  // "Play" until the answer is in
//   translations.Flush();                 // with every save
//
// The service is asked at most once at a time for a (text, language,
// namespace), and a question it answered with an error is not asked again
// for a while: a screen that asks every frame sends one request.
//
// Threads: any. Answers arrive on the connection's thread and fill the
// cache there; the callback form may call back on that thread (or at once on
// the caller's). One lock guards the cache, the language and the questions.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "storage/JsonContext.h"
#include "storage/TranslationProto.h"

namespace Lumavell::Net {

class NetManager;

class TranslationService {
public:
    static constexpr const char* UI_APP = "ui.app";
    static constexpr const char* UI_VOLATILE = "ui.volatile";
    static constexpr const char* NAME_ARTIFACT = "name.artifact";
    static constexpr const char* USER_COMMENT = "user.comment";
    static constexpr const char* FILE_PATH = "Translations.json";

    using Clock = std::chrono::steady_clock;
    using Callback = std::function<void(std::string text)>;
    using Answer = std::function<void(std::optional<std::string> error, std::string text)>;

    // How the service is reached: whether the connection is up, and the
    // "ClAppTranslate" call (its answer exactly once, on any thread).
    struct Link {
        std::function<bool()> available;
        std::function<void(const std::string& src, const std::string& lang, const std::string& ns, Answer answer)> ask;
    };
    // The link over a connection, which must outlive the service's questions.
    static Link Over(NetManager& net);

    struct Options {
        // How long an error answer stands for its text before it is asked again.
        Clock::duration errorMemory = std::chrono::seconds(60);
        std::function<Clock::time_point()> now = [] { return Clock::now(); };
    };

    TranslationService() : TranslationService(Options{}) {}
    explicit TranslationService(Options options);
    ~TranslationService();
    TranslationService(const TranslationService&) = delete;
    TranslationService& operator=(const TranslationService&) = delete;

    void Init(Link link, const std::filesystem::path& dataDirectory);
    void Init(NetManager& net, const std::filesystem::path& dataDirectory) { Init(Over(net), dataDirectory); }

    // Fills the cache from the file, if there is one; logs "Translation
    // loaded". A file that does not parse is moved aside with a warning and
    // the run starts without saved translations; one that cannot be read at
    // all is left alone (and not written over) with a warning.
    void Load();
    // Writes the whole cache, atomically; logs "Translation flushed".
    // Failures are logged, never thrown (it runs with every save).
    void Flush();
    // Empties the cache and flushes: the file holds an empty array.
    void Reset();
    void Set(const std::string& src, const std::string& lang, const std::string& ns, const std::string& text);
    // Enters the table's translations that the cache does not hold yet (the
    // shipped interface texts; the service's answers win). Incomplete entries
    // are skipped. Returns how many were entered.
    std::size_t Seed(const std::vector<Storage::Protos::Api::TranslationProto>& table);

    void Translate(const std::string& src, Callback callback) { Translate(src, UI_APP, std::move(callback)); }
    void Translate(const std::string& src, const std::string& ns, Callback callback);
    // The cached translation, else src (and the question goes out, so that
    // a later call finds the answer).
    std::string Translate(const std::string& src, const std::string& ns);

    // The target language; "en" until the scheduler sets it.
    std::string Lang() const;
    void SetLang(std::string lang);
    const std::filesystem::path& FilePath() const { return filePath_; }
    std::size_t CachedCount() const;

private:
    using Key = std::tuple<std::string, std::string, std::string>;  // src, lang, ns
    struct State;

    // The cached text, or nothing; asks the service when it may. `callback`
    // (may be empty) is called once with the text to show.
    std::optional<std::string> Lookup(const std::string& src, const std::string& ns, Callback callback);

    Options options_;
    Link link_;
    std::filesystem::path filePath_;
    bool writable_ = true;
    Jsonf::JsonContext json_;
    std::shared_ptr<State> state_;
};

// The screens' short forms over the application's one service and settings;
// while either is unset they return the text unchanged.
struct TranslationServiceExtension {
    static TranslationService* service;
    // Whether texts that are not the program's own are translated
    // (AppConfigProto::translateUserGeneratedContent), and the display
    // language, read at each call.
    static std::function<bool()> translateUserGeneratedContent;
    static std::function<std::string()> displayLang;

    static std::string Translate(const std::string& text);
    static std::string Translate(const std::string& text, const std::string& ns);
    static std::string TranslateVolatile(const std::string& text);
    static std::string TranslateArtifact(const std::string& text);
};

}  // namespace Lumavell::Net
