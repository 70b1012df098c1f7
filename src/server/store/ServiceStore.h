#pragma once
// The service's storage: accounts, MIDIs, plays, comments, loves and votes,
// translations, settings and error reports, behind one interface with a
// SQLite and a PostgreSQL back end. Every method may be called from several
// worker threads at once, and several server processes may share one
// PostgreSQL database: once-only rules (one account per name, one play per
// client play id, one love and one vote per user) are kept by the database's
// unique constraints, and each MIDI's counters change in the same transaction
// as the play or action that moves them.
//
// Failures of the database itself throw StoreError. Unknown MIDIs and users
// are answers (nullopt, false, empty), not errors. Texts are stored and
// returned byte for byte as given; they must be UTF-8 without NUL characters
// (a text with a NUL throws StoreError rather than being cut short).

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "net/Trial.h"
#include "storage/MidiBundleProto.h"
#include "storage/MidiProto.h"
#include "storage/TranslationProto.h"

namespace Lumavell::Server {

using Storage::Protos::Api::MidiBundleProto;
using Storage::Protos::Api::MidiProto;
using Storage::Protos::Api::TranslationProto;

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Times are milliseconds since 1970-01-01 UTC, given by the caller so that
// every server process and every test agrees on them.
using UnixMs = std::int64_t;

struct UserRecord {
    std::string name;
    std::string avatarUrl;
    UnixMs createdAt = 0;
};

// A MIDI as the admin command or an upload gives it. Names left empty link
// the MIDI to no album, song or person.
struct NewMidi {
    std::string bytes;  // the file; its MD5 becomes the hash
    std::string name;
    std::string desc;
    std::string artistName;
    std::string albumName;
    std::string songName;
    std::string authorName;    // the arranging person
    std::string composerName;  // the song's composer
    std::string uploaderName;  // a user name, or empty
    std::string status;        // review status text
    UnixMs uploadedAt = 0;
};

struct AddMidiResult {
    std::string hash;
    bool added = false;  // false: a MIDI with these bytes was there already, unchanged
};

// One play as the commands judged it: the client's trial, who played it, and
// what the service made of it.
struct TrialRecord {
    Net::Trial trial;
    std::string userName;
    // The client's own id for this play: a second upload of the same play id
    // by the same user is not stored again. Empty: always stored.
    std::string playId;
    std::string grade;  // "SS", "S", "A", ... "F"; counted in the MIDI's grade count of its first letter
    std::int32_t performance = 0;
    bool passed = false;  // counted in passCount, else failCount
    UnixMs playedAt = 0;
};

// A user's best play on a MIDI (highest score; the earlier of equal scores).
struct RankingEntry {
    std::string userName;
    std::string userAvatarUrl;
    Net::Trial trial;
    std::string grade;
    std::int32_t performance = 0;
    UnixMs playedAt = 0;
};

struct CommentRecord {
    std::string userName;
    std::string userAvatarUrl;
    std::string text;
    std::string trialGrade;  // the writer's best grade on the MIDI when they wrote it; empty if none
    UnixMs createdAt = 0;
};

struct ErrorReportRecord {
    std::string address;   // the peer's IP address
    std::string userName;  // empty when not logged in
    std::string json;      // the report's argument object, as compact JSON
    UnixMs createdAt = 0;
};

// Pages of search results and rankings hold this many entries.
inline constexpr int STORE_PAGE_SIZE = 20;

class ServiceStore {
public:
    virtual ~ServiceStore() = default;

    // Accounts. CreateUser keeps only a salted scrypt hash of the password;
    // nullopt when the name is taken. VerifyUser answers nullopt for an
    // unknown name and for a wrong password alike.
    virtual std::optional<UserRecord> CreateUser(std::string_view name, std::string_view password, UnixMs now) = 0;
    virtual std::optional<UserRecord> VerifyUser(std::string_view name, std::string_view password) = 0;
    virtual std::optional<UserRecord> FindUser(std::string_view name) = 0;
    // Login attempts per peer address, for rate limiting. Recording one also
    // forgets every attempt older than a day.
    virtual void RecordLoginAttempt(std::string_view address, bool succeeded, UnixMs at) = 0;
    virtual int CountFailedLogins(std::string_view address, UnixMs since) = 0;

    // MIDIs, keyed by the lower-case hexadecimal MD5 of their bytes.
    virtual AddMidiResult AddMidi(const NewMidi& midi) = 0;
    // The record with its nested song, album, author and composer and its
    // counters; `_id` is the hash.
    virtual std::optional<MidiProto> GetMidi(std::string_view hash) = 0;
    virtual std::optional<std::string> MidiBytes(std::string_view hash) = 0;
    // Words of `query` match the start of words of the name, artist, album
    // or song name, all words must match; an empty query lists every MIDI.
    // The last added first; page 0 is the first page of STORE_PAGE_SIZE.
    virtual std::vector<MidiProto> SearchMidis(std::string_view query, int page) = 0;
    virtual void CountDownload(std::string_view hash) = 0;
    // Everything the service holds, for a catalogue bundle (MIDIs last added
    // first, their albums, songs, persons, and every translation).
    virtual MidiBundleProto Bundle() = 0;

    // Plays. false when this user's play id was stored before (nothing
    // changes), or the MIDI or the user is unknown.
    virtual bool InsertTrial(std::string_view hash, const TrialRecord& trial) = 0;
    // Best play per user, best first; withdrawn plays do not rank.
    virtual std::vector<RankingEntry> Ranking(std::string_view hash, int page) = 0;
    // The user's best play on the MIDI that was not withdrawn; nullopt when none.
    virtual std::optional<RankingEntry> BestTrial(std::string_view hash, std::string_view userName) = 0;

    // Comments, newest first. AddComment is false for an unknown MIDI or user.
    virtual bool AddComment(std::string_view hash, std::string_view userName, std::string_view text, UnixMs at) = 0;
    virtual std::vector<CommentRecord> Comments(std::string_view hash, int limit) = 0;

    // Love (set or cleared) and vote (+1, -1, or 0 to take it back), once per
    // user and MIDI. false for an unknown MIDI or user, or a vote outside -1..1.
    virtual bool SetLove(std::string_view hash, std::string_view userName, bool love) = 0;
    virtual bool SetVote(std::string_view hash, std::string_view userName, int vote) = 0;
    virtual bool Loves(std::string_view hash, std::string_view userName) = 0;
    virtual int Vote(std::string_view hash, std::string_view userName) = 0;

    // Translations by (src, lang, ns); an import replaces texts of the same key.
    virtual std::optional<std::string> Translate(std::string_view src, std::string_view lang, std::string_view ns) = 0;
    virtual void ImportTranslations(const std::vector<TranslationProto>& translations) = 0;

    // Service settings (the version texts of "ClAppCheckVersion", ...).
    virtual std::optional<std::string> Setting(std::string_view key) = 0;
    virtual void SetSetting(std::string_view key, std::string_view value) = 0;

    virtual void AddErrorReport(const ErrorReportRecord& report) = 0;
    // Newest first.
    virtual std::vector<ErrorReportRecord> ErrorReports(int limit) = 0;
};

struct StoreOptions {
    // scrypt cost of new password hashes as log2(N) (r = 8, p = 1): 15 takes
    // 32 MiB and some tens of milliseconds. Each hash keeps its own cost, so
    // raising this later leaves old accounts working; tests lower it.
    int scryptLogN = 15;
    // Connections kept open at most (a worker thread waits for one beyond that).
    int maxConnections = 16;
};

// A "postgresql://" or "postgres://" address opens PostgreSQL; anything else
// is a SQLite file path, created on first use. The schema is made on first
// open. Throws StoreError.
std::unique_ptr<ServiceStore> OpenServiceStore(const std::string& where, const StoreOptions& options = {});

}  // namespace Lumavell::Server
