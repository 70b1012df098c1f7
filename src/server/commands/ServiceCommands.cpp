/*
 * Answers named requests: Handle finds the command in a table, runs its method and wraps the
 * resulting JSON text, or the error text, in a CommandOutcome. The methods read their input
 * through CommandArguments and throw CommandError for what the caller got wrong. Login writes the
 * user's name into the Caller, and commands that need an account look for it there, so later
 * requests must come with the same Caller. Uploaded plays are checked against cached chart figures
 * before they are stored, and a player needs a best trial in the store before commenting.
 */
#include "server/commands/ServiceCommands.h"

#include <algorithm>
#include <chrono>

#include "server/commands/CatalogueBundle.h"
#include "server/commands/CommandArguments.h"
#include "server/commands/TrialCheck.h"
#include "server/store/IsoTime.h"
#include "storage/MidiCommentProto.h"
#include "storage/MidiRecordProto.h"
#include "storage/UserProto.h"
#include "storage/VersionProto.h"
#include "toolkit/Log.h"

namespace Lumavell::Server {

namespace Api = Storage::Protos::Api;

namespace {

constexpr UnixMs MINUTE_MS = 60 * 1000;
constexpr std::size_t MAX_NAME_BYTES = 256;
constexpr std::size_t MAX_QUERY_BYTES = 256;

// A hash that passes holds only digits and the letters a to f, so MidiDownload can join it into an
// address, and UnknownMidi into a message, without escaping.
std::string Hash(const CommandArguments& args) {
    std::string hash = args.String("hash", 64);
    if (!IsMidiHash(hash)) throw CommandError("Argument \"hash\" must be 32 lower-case hexadecimal digits");
    return hash;
}

std::int32_t Page(const CommandArguments& args) {
    const std::int32_t page = args.Int32("page");
    if (page < 0) throw CommandError("Argument \"page\" must not be negative");
    return page;
}

CommandError UnknownMidi(std::string_view hash) { return CommandError("No MIDI with hash " + std::string(hash)); }

// An empty userName marks a caller who has not logged in. The commands call this after reading
// their arguments, so a malformed request reports its argument first.
void RequireLogin(const Caller& caller, std::string_view toDo) {
    if (caller.userName.empty()) throw CommandError("Log in to " + std::string(toDo));
}

// A name from the caller as an error may echo it: a hostile one can be long,
// or not text at all.
std::string Shown(std::string_view name) {
    constexpr std::size_t MAX_SHOWN = 64;
    std::string shown;
    for (const char c : name.substr(0, MAX_SHOWN)) shown += (c >= ' ' && c <= '~') ? c : '?';
    if (name.size() > MAX_SHOWN) shown += "...";
    return shown;
}

}  // namespace

// Trailing slashes go because MidiDownload appends "/midi/" and would otherwise double them. The
// store is held by reference and must outlive this object.
ServiceCommands::ServiceCommands(ServiceStore& store, ServiceCommandOptions options)
    : store_(store), options_(std::move(options)) {
    while (!options_.publicBaseUrl.empty() && options_.publicBaseUrl.back() == '/') options_.publicBaseUrl.pop_back();
}

UnixMs ServiceCommands::Now() const {
    // A clock given in the options replaces the system clock for everything stamped or measured
    // here, including the login window.
    if (options_.now) return options_.now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The table is built once, on the first call. Names are matched exactly, including case, and a
// method can be reached through Handle only if it has a row here.
const std::vector<ServiceCommands::Entry>& ServiceCommands::Commands() {
    static const std::vector<Entry> commands = {
        {"ClAppPing", &ServiceCommands::Ping},
        {"ClAppHandshake", &ServiceCommands::Handshake},
        {"ClAppUserLogin", &ServiceCommands::UserLogin},
        {"ClAppCheckVersion", &ServiceCommands::CheckVersion},
        {"ClAppMidiListQuery", &ServiceCommands::MidiListQuery},
        {"ClAppMidiGet", &ServiceCommands::MidiGet},
        {"ClAppMidiDownload", &ServiceCommands::MidiDownload},
        {"ClAppTrialUpload", &ServiceCommands::TrialUpload},
        {"ClAppMidiRecordList", &ServiceCommands::MidiRecordList},
        {"ClAppMidiCommentList", &ServiceCommands::MidiCommentList},
        {"ClAppMidiCommentCreate", &ServiceCommands::MidiCommentCreate},
        {"ClAppMidiAction", &ServiceCommands::MidiAction},
        {"ClAppTranslate", &ServiceCommands::Translate},
        {"ClAppErrorReport", &ServiceCommands::ErrorReport},
        {"ClAppMidiBundleBuild", &ServiceCommands::MidiBundleBuild},
    };
    return commands;
}

// Only CommandError and StoreError become outcomes; another exception would leave Handle. That is
// why TrialUpload and MidiBundleBuild turn other failures into CommandError themselves.
CommandOutcome ServiceCommands::Handle(Caller& caller, std::string_view command, const Jsonf::Value& args) {
    const auto& commands = Commands();
    const auto entry = std::find_if(commands.begin(), commands.end(),
                                    [&](const Entry& e) { return e.name == command; });
    if (entry == commands.end()) return CommandOutcome::Error("Unknown command \"" + Shown(command) + "\"");
    try {
        return CommandOutcome::Ok((this->*(entry->run))(caller, args));
    } catch (const CommandError& e) {
        return CommandOutcome::Error(e.what());
    } catch (const StoreError& e) {
        // The database's own words stay in the service's log.
        Systemf::Log::Error(Shown(command) + ": " + e.what());
        return CommandOutcome::Error("The service could not do this now; try again later");
    }
}

std::string ServiceCommands::Ping(Caller&, const Jsonf::Value& args) {
    return json_.Stringify(CommandArguments(args).Int32("time"));
}

std::string ServiceCommands::Handshake(Caller& caller, const Jsonf::Value& args) {
    // The id stays on the Caller; the "null" returned is the JSON text used by commands that have
    // no result to give.
    caller.deviceId = CommandArguments(args).String("deviceId", MAX_NAME_BYTES);
    return "null";
}

std::string ServiceCommands::UserLogin(Caller& caller, const Jsonf::Value& args) {
    const CommandArguments a(args);
    const std::string name = a.String("name", MAX_NAME_BYTES);
    const std::string password = a.String("password", 1024);
    const UnixMs now = Now();
    // Counted per address in the store, so every server process sharing it
    // keeps the same count.
    if (store_.CountFailedLogins(caller.address, now - MINUTE_MS) >= options_.loginFailuresPerMinute) {
        throw CommandError("Too many failed logins from this address; try again in a minute");
    }
    const std::optional<UserRecord> user = store_.VerifyUser(name, password);
    store_.RecordLoginAttempt(caller.address, user.has_value(), now);
    if (!user) throw CommandError("Wrong user name or password");
    // The name comes from the store's record, not from the request, so later commands use the
    // stored spelling. A failed login throws before this and leaves an earlier login in place.
    caller.userName = user->name;
    Api::UserProto answer;
    answer.name = user->name;
    answer.avatarUrl = user->avatarUrl;
    return json_.Stringify(answer);
}

std::string ServiceCommands::CheckVersion(Caller&, const Jsonf::Value& args) {
    const CommandArguments a(args);
    // These three are read only to insist that they are present and well formed; the answer does
    // not depend on them.
    a.String("version", MAX_NAME_BYTES);
    a.String("platform", MAX_NAME_BYTES);
    a.String("runtime", MAX_NAME_BYTES);
    Api::VersionProto version;
    // A setting that was not stored becomes an empty string, so each field of the answer is filled
    // either way.
    auto setting = [&](const char* key, std::string& field) { field = store_.Setting(key).value_or(""); };
    setting("androidVersion", version.androidVersion);
    setting("androidBetaVersion", version.androidBetaVersion);
    setting("androidAlphaVersion", version.androidAlphaVersion);
    setting("iosVersion", version.iosVersion);
    setting("iosBetaVersion", version.iosBetaVersion);
    setting("androidUrl", version.androidUrl);
    setting("androidBetaUrl", version.androidBetaUrl);
    setting("androidAlphaUrl", version.androidAlphaUrl);
    setting("iosUrl", version.iosUrl);
    setting("iosBetaUrl", version.iosBetaUrl);
    return json_.Stringify(version);
}

std::string ServiceCommands::MidiListQuery(Caller&, const Jsonf::Value& args) {
    const CommandArguments a(args);
    const std::string query = a.String("query", MAX_QUERY_BYTES);
    return json_.Stringify(store_.SearchMidis(query, Page(a)));
}

std::string ServiceCommands::MidiGet(Caller&, const Jsonf::Value& args) {
    const std::string hash = Hash(CommandArguments(args));
    std::optional<MidiProto> midi = store_.GetMidi(hash);
    if (!midi) throw UnknownMidi(hash);
    return json_.Stringify(*midi);
}

std::string ServiceCommands::MidiDownload(Caller&, const Jsonf::Value& args) {
    const std::string hash = Hash(CommandArguments(args));
    // Checked before counting, so an unknown hash adds no download. The count rises when the
    // address is handed out, not when the file is fetched.
    if (!store_.GetMidi(hash)) throw UnknownMidi(hash);
    store_.CountDownload(hash);
    return json_.Stringify(options_.publicBaseUrl + "/midi/" + hash + ".mid");
}

// Reads the whole trial, then checks login, chart limits and plausibility in that order before
// storing it. Grade, pass mark and performance are worked out here and are not read from the
// request.
std::string ServiceCommands::TrialUpload(Caller& caller, const Jsonf::Value& args) {
    const CommandArguments a(args);
    TrialRecord record;
    Net::Trial& t = record.trial;
    t.withdrew = a.Bool("withdrew");
    t.hash = Hash(a);
    t.score = a.Int32("score");
    t.combo = a.Int32("combo");
    const double accuracy = a.Number("accuracy");
    // Tested while still a double, before narrowing to float could round a value just above 1 down
    // to 1.
    if (accuracy < 0 || accuracy > 1) throw CommandError("Argument \"accuracy\" must lie between 0 and 1");
    t.accuracy = static_cast<float>(accuracy);
    t.duration = a.Int32("duration");
    t.perfectCount = a.Int32("perfectCount");
    t.greatCount = a.Int32("greatCount");
    t.goodCount = a.Int32("goodCount");
    t.badCount = a.Int32("badCount");
    t.missCount = a.Int32("missCount");
    t.version = a.Int32("version");
    // A missing or null play id is stored as an empty text.
    record.playId = a.OptionalString("playId", 64).value_or("");
    RequireLogin(caller, "upload plays");

    const std::optional<ChartFigures> figures = [&] {
        try {
            // The inner lambda runs only when the cache lacks this hash, so further plays of a
            // known piece do not read the MIDI again.
            return charts_.Get(t.hash, [&] { return store_.MidiBytes(t.hash); });
        } catch (const StoreError&) {
            // Passed on unchanged so that Handle logs the details and answers with its general
            // text; the handler below would send the database's words to the caller.
            throw;
        } catch (const std::exception& e) {
            throw CommandError(std::string("Trial refused: ") + e.what());
        }
    }();
    // No figures means the store had no bytes for this hash.
    if (!figures) throw UnknownMidi(t.hash);
    // An empty reason means the trial is accepted, so JudgeTrial sees only trials that fit the
    // chart.
    if (std::string why = CheckTrial(t, *figures); !why.empty()) throw CommandError(why);
    const TrialJudgement judgement = JudgeTrial(t, *figures);
    record.userName = caller.userName;
    record.grade = judgement.grade;
    record.passed = judgement.passed;
    record.performance = judgement.performance;
    record.playedAt = Now();
    // false: this play id was stored before; the client only needs to know it is kept.
    store_.InsertTrial(t.hash, record);
    return "null";
}

std::string ServiceCommands::MidiRecordList(Caller&, const Jsonf::Value& args) {
    const CommandArguments a(args);
    const std::string hash = Hash(a);
    const std::int32_t page = Page(a);
    std::vector<Api::MidiRecordProto> records;
    // Entries are appended as they come, so the list keeps the store's ranking order.
    for (const RankingEntry& entry : store_.Ranking(hash, page)) {
        Api::MidiRecordProto& r = records.emplace_back();
        r.userName = entry.userName;
        r.userAvatarUrl = entry.userAvatarUrl;
        r.grade = entry.grade;
        r.score = entry.trial.score;
        r.combo = entry.trial.combo;
        r.perfectCount = entry.trial.perfectCount;
        r.greatCount = entry.trial.greatCount;
        r.goodCount = entry.trial.goodCount;
        r.badCount = entry.trial.badCount;
        r.missCount = entry.trial.missCount;
        r.performance = entry.performance;
        r.accuracy = entry.trial.accuracy;
        r.withdrew = entry.trial.withdrew;
    }
    return json_.Stringify(records);
}

// Shared by MidiCommentList and MidiCommentCreate, so a new comment is answered with the refreshed
// list. Both confirm that the MIDI exists before calling, since this method does not report an
// unknown hash.
std::string ServiceCommands::CommentListJson(std::string_view hash, const Caller& caller) {
    Api::MidiCommentListProto list;
    for (const CommentRecord& comment : store_.Comments(hash, options_.commentLimit)) {
        Api::MidiCommentProto& entry = list.comments.emplace_back();
        entry.userName = comment.userName;
        entry.userAvatarUrl = comment.userAvatarUrl;
        entry.date = IsoTime(comment.createdAt);
        entry.text = comment.text;
        entry.data.trialGrade = comment.trialGrade;
    }
    if (!caller.userName.empty()) {
        // This is the same condition MidiCommentCreate enforces, so canComment tells the client
        // beforehand whether a comment would pass it. Without a login or a best trial, both fields
        // keep their defaults.
        if (const std::optional<RankingEntry> best = store_.BestTrial(hash, caller.userName)) {
            list.canComment = true;
            list.trialGrade = best->grade;
        }
    }
    return json_.Stringify(list);
}

std::string ServiceCommands::MidiCommentList(Caller& caller, const Jsonf::Value& args) {
    const std::string hash = Hash(CommandArguments(args));
    if (!store_.GetMidi(hash)) throw UnknownMidi(hash);
    return CommentListJson(hash, caller);
}

std::string ServiceCommands::MidiCommentCreate(Caller& caller, const Jsonf::Value& args) {
    const CommandArguments a(args);
    const std::string hash = Hash(a);
    const std::string text = a.String("text", MAX_COMMENT_BYTES);
    // Text made only of spaces, tabs and line breaks is refused; other text is stored as sent,
    // with its outer whitespace.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) throw CommandError("A comment needs some text");
    RequireLogin(caller, "comment");
    if (!store_.GetMidi(hash)) throw UnknownMidi(hash);
    if (!store_.BestTrial(hash, caller.userName)) throw CommandError("Play this MIDI to the end before commenting");
    // The store can still answer false although the MIDI was found above, for instance if it went
    // away in between; the caller then gets the same error as for an unknown hash.
    if (!store_.AddComment(hash, caller.userName, text, Now())) throw UnknownMidi(hash);
    return CommentListJson(hash, caller);
}

std::string ServiceCommands::MidiAction(Caller& caller, const Jsonf::Value& args) {
    const CommandArguments a(args);
    const std::string hash = Hash(a);
    const std::string action = a.String("action", 16);
    const std::int32_t value = a.Int32("value");
    RequireLogin(caller, "love or vote");
    bool done = false;
    if (action == "love") {
        // Other numbers are refused instead of being read as "set", so a 2 is an error and not a
        // love.
        if (value != 0 && value != 1) throw CommandError("A love's value is 1 (set) or 0 (cleared)");
        done = store_.SetLove(hash, caller.userName, value == 1);
    } else if (action == "vote") {
        // 0 takes a vote back.
        if (value < -1 || value > 1) throw CommandError("A vote's value is 1 (up), -1 (down) or 0 (taken back)");
        done = store_.SetVote(hash, caller.userName, value);
    } else {
        throw CommandError("Unknown action \"" + Shown(action) + "\" (love or vote)");
    }
    // Both setters report through the same flag, and false is answered as an unknown MIDI.
    if (!done) throw UnknownMidi(hash);
    return "null";
}

std::string ServiceCommands::Translate(Caller&, const Jsonf::Value& args) {
    const CommandArguments a(args);
    const std::string src = a.String("src");
    const std::string lang = a.String("lang", MAX_NAME_BYTES);
    const std::string ns = a.String("namespace", MAX_NAME_BYTES);
    // Without a stored translation the source text goes back unchanged, so the caller has
    // something to show in either case.
    return json_.Stringify(store_.Translate(src, lang, ns).value_or(src));
}

std::string ServiceCommands::ErrorReport(Caller& caller, const Jsonf::Value& args) {
    const CommandArguments a(args);
    for (const char* member :
         {"version", "message", "stack", "platform", "runtime", "model", "name", "os", "cpu", "gpu"}) {
        // The values are dropped: this only checks that each member is there, is a string and
        // keeps within the default length.
        a.String(member);
    }
    a.Bool("exception");
    a.Int32("sampleRate");
    a.Int32("bufferSize");
    ErrorReportRecord report;
    report.address = caller.address;
    report.userName = caller.userName;
    // The whole argument object is stored, so members beyond those checked above are kept too. No
    // login is required, and userName is then empty.
    report.json = json_.Stringify(args);
    report.createdAt = Now();
    store_.AddErrorReport(report);
    return "null";
}

std::string ServiceCommands::MidiBundleBuild(Caller& caller, const Jsonf::Value& args) {
    const CommandArguments none(args);  // an object or null, as for every command
    std::vector<std::string> admins = options_.bundleAdmins;
    const std::string listed = store_.Setting("bundleAdmins").value_or("");
    // Splits the setting at commas and adds its names to those from the options. For "a,,bc" the
    // first pass adds "a" and moves start to 2, the second finds an empty piece and skips it, and
    // the third finds no comma, so end becomes 5 and "bc" is added; start is then 6 and the loop
    // ends. Spaces are not trimmed, so "a, b" lists " b".
    for (std::size_t start = 0; start <= listed.size();) {
        const std::size_t end = std::min(listed.find(',', start), listed.size());
        if (end > start) admins.push_back(listed.substr(start, end - start));
        start = end + 1;
    }
    // The empty name is tested separately, so an empty entry in the options cannot match a caller
    // who has not logged in.
    if (caller.userName.empty() || std::find(admins.begin(), admins.end(), caller.userName) == admins.end()) {
        throw CommandError("Only the service's administrators may build the catalogue bundle");
    }
    const std::string set = store_.Setting("bundlePath").value_or("");
    // The stored setting wins over the option given at start, which serves only when the setting
    // is absent or empty.
    const std::string path = set.empty() ? options_.bundlePath : set;
    if (path.empty()) throw CommandError("This service has no place set for the catalogue bundle");
    BundleSummary summary;
    try {
        summary = WriteCatalogueBundle(store_, path);
    } catch (const StoreError&) {
        // Left to Handle, which logs store failures itself. Other failures are logged below in
        // full, while the caller gets a text without paths or system messages.
        throw;
    } catch (const std::exception& e) {
        Systemf::Log::Error(std::string("Catalogue bundle: ") + e.what());
        throw CommandError("The catalogue bundle could not be written; the service's log says why");
    }
    Systemf::Log::Info("Catalogue bundle written to " + path + " (MIDI files: " + std::to_string(summary.midiCount) +
                       ")");
    return "null";
}

}  // namespace Lumavell::Server
