/*
 * Stores accounts, the MIDI catalogue, plays, votes, comments, translations and settings in a SQL
 * database. Methods that need one statement lease a pooled connection directly; those whose steps
 * must stand or fall together hand a lambda to InTransaction, which commits it and runs it again
 * after a conflict. Query results come back as rows read by column position, so a column list and
 * its reader must change together. Plays, loves and votes also move running totals on the MIDI's
 * own row, in the same transaction as the row they count. The constructor makes the schema before
 * a method can run.
 */
#include "server/store/SqlServiceStore.h"

#include <algorithm>
#include <array>
#include <limits>

#include "server/store/IsoTime.h"
#include "server/store/PasswordHash.h"
#include "storage/MiscHelper.h"

namespace Lumavell::Server {

namespace {

// Counts runs, the first one included: the eighth conflict ends the attempt with an error.
constexpr int CONFLICT_RETRIES = 8;
// This is 86,400,000 ms. RecordLoginAttempt deletes what is older, so CountFailedLogins cannot see
// further back than this, whatever its `since`.
constexpr UnixMs LOGIN_ATTEMPTS_KEPT_MS = 24LL * 60 * 60 * 1000;

// Scope guard for one transaction: the constructor begins it and the destructor rolls it back
// unless Commit succeeded. It holds a plain reference, so the connection's lease must outlive it.
class Transaction {
public:
    Transaction(SqlConnection& connection, std::string_view begin) : connection_(connection) {
        // If this throws, the object was never built and its destructor does not run, so no
        // ROLLBACK is sent for a transaction that did not begin.
        connection_.ExecuteScript(begin);
    }
    // A copy would send a second ROLLBACK for the same transaction.
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (open_) {
            // The destructor also runs while a SqlConflict is on its way to InTransaction; a
            // second exception leaving it would end the process.
            try {
                connection_.ExecuteScript("ROLLBACK");
            } catch (...) {
                // The connection is lost or had no transaction left: nothing to undo.
            }
        }
    }
    // A COMMIT that fails leaves the transaction open: the destructor then
    // rolls it back, so that the connection goes back to the pool clean.
    void Commit() {
        connection_.ExecuteScript("COMMIT");
        open_ = false;
    }

private:
    SqlConnection& connection_;
    bool open_ = true;
};

// Ids of catalogue records made from their names, so that every process
// names the same album the same without asking a shared counter.
std::string NameId(char kind, std::string_view name) {
    // The kind goes into the hashed text as well as in front of the result, so a person and an
    // album of one name differ in more than the prefix. Kind 'p' and name "Bach" hash "p\nBach"
    // and give 'p' plus 24 hex digits, 25 characters. Names match byte for byte: "bach" gets
    // another id.
    std::string key(1, kind);
    key += '\n';
    key += name;
    return std::string(1, kind) + Net::MiscHelper::GetHexEncodedMd5Hash(key).substr(0, 24);
}

// The album's name is part of the key, so the same title on two albums makes two songs. Changing
// this format, or NameId's, would give existing names new ids and split them from their stored
// records.
std::string SongId(std::string_view albumName, std::string_view songName) {
    std::string key(albumName);
    key += '\n';
    key += songName;
    return NameId('s', key);
}

// Widened before multiplying, so the product is computed in 64 bits.
std::int64_t PageOffset(int page) { return static_cast<std::int64_t>(page) * STORE_PAGE_SIZE; }

// Database integers are 64 bits wide and the records' are 32. A count of 3,000,000,000 is reported
// as 2,147,483,647 instead of wrapping to a negative number.
std::int32_t Clamp32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// ReadMidi reads these by position: 0 to 30 come from `midis`, 31 to 33 from the song, 34 and 35
// from the album, then author name, composer name and avatar. A column put in the middle shifts
// all the numbers after it.
constexpr std::string_view MIDI_COLUMNS =
    "m.hash, m.name, m.description, m.artist_name, m.album_name, m.song_name, m.song_id, m.author_id, "
    "m.composer_id, m.album_id, m.uploader_name, m.status, m.uploaded_at, m.trial_count, m.download_count, "
    "m.love_count, m.vote_count, m.vote_sum, m.up_count, m.down_count, m.score_sum, m.combo_sum, m.accuracy_sum, "
    "m.pass_count, m.fail_count, m.s_count, m.a_count, m.b_count, m.c_count, m.d_count, m.f_count, s.name, "
    "s.track, s.composer_id, al.name, al.date, au.name, co.name, u.avatar_url";
// Left joins, because a MIDI may have no song, album, author or composer and must still give a
// row. The uploader is matched by name, not by id.
constexpr std::string_view MIDI_JOINS =
    "LEFT JOIN songs s ON s.id = m.song_id LEFT JOIN albums al ON al.id = m.album_id "
    "LEFT JOIN persons au ON au.id = m.author_id LEFT JOIN persons co ON co.id = m.composer_id "
    "LEFT JOIN users u ON u.name = m.uploader_name";

// `from` names the midis table `m`; when it starts from a page of ids, only
// that page's rows are joined (PostgreSQL joins in the order written).
std::string MidiSelect(std::string_view from, std::string_view rest) {
    // Both parts are pasted in as SQL text, so values belong in `?` placeholders. Those in `from`
    // come before those in `rest` when the parameters are bound.
    return "SELECT " + std::string(MIDI_COLUMNS) + " FROM " + std::string(from) + " " + std::string(MIDI_JOINS) + " " +
           std::string(rest);
}
std::string MidiSelect(std::string_view rest) { return MidiSelect("midis m", rest); }

// Builds the record from a row selected with MIDI_COLUMNS. Optional parts stay unset where the id
// is NULL, so a caller can tell "no album" from an album with an empty name.
MidiProto ReadMidi(const SqlRow& row) {
    MidiProto midi;
    midi.hash = row.Text(0);
    // The content hash doubles as the public id; the table's numeric id stays inside the store.
    midi._id = midi.hash;
    midi.name = row.Text(1);
    midi.desc = row.Text(2);
    midi.artistName = row.Text(3);
    midi.sourceArtistName = row.Text(3);
    midi.sourceAlbumName = row.Text(4);
    midi.sourceSongName = row.Text(5);
    if (!row.IsNull(6)) {
        midi.songId = row.Text(6);
        Storage::Protos::Api::SongProto song;
        song._id = row.Text(6);
        // The album id comes from the MIDI's row, but the composer below comes from the song's.
        // That one can differ from the MIDI's own composer, since a song keeps the composer of the
        // upload that first created it.
        if (!row.IsNull(9)) song.albumId = row.Text(9);
        if (!row.IsNull(33)) song.composerId = row.Text(33);
        song.name = row.Text(31);
        song.track = Clamp32(row.Int(32));
        midi.song = std::move(song);
    }
    if (!row.IsNull(7)) {
        midi.authorId = row.Text(7);
        midi.author = Storage::Protos::Api::PersonProto{row.Text(7), row.Text(36)};
    }
    if (!row.IsNull(8)) midi.composer = Storage::Protos::Api::PersonProto{row.Text(8), row.Text(37)};
    if (!row.IsNull(9)) {
        Storage::Protos::Api::AlbumProto album;
        album._id = row.Text(9);
        album.name = row.Text(34);
        album.date = row.Text(35);
        midi.album = std::move(album);
    }
    midi.uploaderId = row.Text(10);
    midi.uploaderName = row.Text(10);
    // NULL when no user has the uploader's name, as the left join then finds no row.
    if (!row.IsNull(38)) midi.uploaderAvatarUrl = row.Text(38);
    midi.status = row.Text(11);
    midi.uploadedDate = IsoTime(row.Int(12));
    midi.trialCount = Clamp32(row.Int(13));
    midi.downloadCount = Clamp32(row.Int(14));
    midi.loveCount = Clamp32(row.Int(15));
    midi.voteCount = Clamp32(row.Int(16));
    midi.voteSum = Clamp32(row.Int(17));
    midi.upCount = Clamp32(row.Int(18));
    midi.downCount = Clamp32(row.Int(19));
    // Guards the divisions: without plays the averages keep their defaults. A score sum of
    // 1,500,000 over 3 plays gives 500,000. Withdrawn plays are in both the sums and the count,
    // because InsertTrial adds them too.
    if (midi.trialCount > 0) {
        midi.avgScore = static_cast<float>(row.Real(20) / midi.trialCount);
        midi.avgCombo = static_cast<float>(row.Real(21) / midi.trialCount);
        midi.avgAccuracy = static_cast<float>(row.Real(22) / midi.trialCount);
    }
    midi.passCount = Clamp32(row.Int(23));
    midi.failCount = Clamp32(row.Int(24));
    midi.sCount = Clamp32(row.Int(25));
    midi.aCount = Clamp32(row.Int(26));
    midi.bCount = Clamp32(row.Int(27));
    midi.cCount = Clamp32(row.Int(28));
    midi.dCount = Clamp32(row.Int(29));
    midi.fCount = Clamp32(row.Int(30));
    return midi;
}

std::vector<MidiProto> ReadMidis(const std::vector<SqlRow>& rows) {
    std::vector<MidiProto> midis;
    midis.reserve(rows.size());
    for (const SqlRow& row : rows) midis.push_back(ReadMidi(row));
    return midis;
}

// Read by position in ReadRanking, 0 to 15. A query using it must name the users table `u` and the
// trials table `t`.
constexpr std::string_view TRIAL_COLUMNS =
    "u.name, u.avatar_url, t.withdrew, t.score, t.combo, t.accuracy, t.duration, t.perfect_count, t.great_count, "
    "t.good_count, t.bad_count, t.miss_count, t.version, t.grade, t.performance, t.played_at";

// The hash is passed in because the queries filter on it and do not select it. The time played
// stays a number of milliseconds, unlike the upload date, which ReadMidi turns into text.
RankingEntry ReadRanking(const SqlRow& row, std::string_view hash) {
    RankingEntry entry;
    entry.userName = row.Text(0);
    entry.userAvatarUrl = row.Text(1);
    entry.trial.hash = hash;
    entry.trial.withdrew = row.Int(2) != 0;
    entry.trial.score = Clamp32(row.Int(3));
    entry.trial.combo = Clamp32(row.Int(4));
    entry.trial.accuracy = static_cast<float>(row.Real(5));
    entry.trial.duration = Clamp32(row.Int(6));
    entry.trial.perfectCount = Clamp32(row.Int(7));
    entry.trial.greatCount = Clamp32(row.Int(8));
    entry.trial.goodCount = Clamp32(row.Int(9));
    entry.trial.badCount = Clamp32(row.Int(10));
    entry.trial.missCount = Clamp32(row.Int(11));
    entry.trial.version = Clamp32(row.Int(12));
    entry.grade = row.Text(13);
    entry.performance = Clamp32(row.Int(14));
    entry.playedAt = row.Int(15);
    return entry;
}

// Expects the id as the first selected column. An empty result becomes nullopt, which callers
// treat as an unknown MIDI or user.
std::optional<std::int64_t> FirstId(const std::vector<SqlRow>& rows) {
    if (rows.empty()) return std::nullopt;
    return rows.front().Int(0);
}

std::optional<std::int64_t> UserId(SqlConnection& db, std::string_view name) {
    return FirstId(db.Query("SELECT id FROM users WHERE name = ?", {name}));
}

// Takes name, avatar and creation time from columns 0 to 2. VerifyUser selects the password hash
// as a fourth column, which is not copied into the record.
std::optional<UserRecord> ReadUser(const std::vector<SqlRow>& rows) {
    if (rows.empty()) return std::nullopt;
    return UserRecord{rows[0].Text(0), rows[0].Text(1), rows[0].Int(2)};
}

}  // namespace

// The dialect is kept by reference and must outlive the store. An exception while connecting or
// making the schema leaves the constructor, so no store exists without its tables.
SqlServiceStore::SqlServiceStore(const SqlDialect& dialect, ConnectionPool::Factory connect,
                                 const StoreOptions& options)
    : dialect_(dialect), options_(options), pool_(std::move(connect), options.maxConnections) {
    auto lease = pool_.Acquire();
    MakeSchema(*lease);
    // Made with the same cost setting as CreateUser's hashes, since that setting decides how long
    // a check takes.
    decoyHash_ = HashPassword("", options_.scryptLogN);
}

// `work` may run several times, so it must not leave changes outside the database that a second
// run would add to. Other exceptions than SqlConflict roll back and go straight to the caller. The
// return type is deduced, so this definition has to stay above the methods that call it.
template <typename Work>
auto SqlServiceStore::InTransaction(std::string_view begin, Work work) {
    for (int attempt = 1;; ++attempt) {
        // Declared before the transaction and so destroyed after it: the rollback is sent while
        // the connection is still leased.
        auto lease = pool_.Acquire();
        try {
            Transaction transaction(*lease, begin);
            // A void `work` has no result to hold across the commit. The decltype only asks for
            // the type and does not run `work`.
            if constexpr (std::is_void_v<decltype(work(*lease))>) {
                work(*lease);
                transaction.Commit();
                return;
            } else {
                // The result is returned only once COMMIT has succeeded. A `work` that returns
                // false is still committed; only an exception rolls back.
                auto result = work(*lease);
                transaction.Commit();
                return result;
            }
        } catch (const SqlConflict&) {
            // The transaction is already rolled back here, by the unwinding. Conflicts one to
            // seven go round the loop again at once, with a new lease.
            if (attempt >= CONFLICT_RETRIES) throw StoreError("a transaction kept conflicting with others");
        }
    }
}

// Runs at each start, so the dialect's schema script has to tolerate tables that already exist.
void SqlServiceStore::MakeSchema(SqlConnection& db) {
    Transaction transaction(db, dialect_.beginWrite);
    // Taken inside the transaction and before the script, so that servers starting together on one
    // database make the schema in turn. A dialect may leave it empty.
    if (!dialect_.schemaLock.empty()) db.Query(dialect_.schemaLock);
    db.ExecuteScript(dialect_.schema);
    auto rows = db.Query("SELECT version FROM schema_version");
    if (rows.empty()) {
        db.Execute("INSERT INTO schema_version (version) VALUES (?)", {STORE_SCHEMA_VERSION});
    } else if (rows[0].Int(0) > STORE_SCHEMA_VERSION) {
        // Thrown before Commit, so what the script above did is rolled back with the transaction.
        throw StoreError("the database has schema version " + rows[0].Text(0) + ", newer than this server's " +
                         std::to_string(STORE_SCHEMA_VERSION));
    }
    transaction.Commit();
}

std::optional<UserRecord> SqlServiceStore::CreateUser(std::string_view name, std::string_view password, UnixMs now) {
    // Hashing takes tens of milliseconds: before taking a connection.
    std::string hash = HashPassword(password, options_.scryptLogN);
    auto db = pool_.Acquire();
    // Checking for the name and taking it are one statement. With a separate SELECT, two requests
    // could both find the name free.
    std::int64_t added = db->Execute(
        "INSERT INTO users (name, password_hash, created_at) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
        {name, hash, now});
    // No row added means that the name was taken; the existing account is left as it was.
    if (added == 0) return std::nullopt;
    return UserRecord{std::string(name), "", now};
}

// Gives nullopt for an unknown name and for a wrong password alike, so the caller cannot tell them
// apart.
std::optional<UserRecord> SqlServiceStore::VerifyUser(std::string_view name, std::string_view password) {
    std::vector<SqlRow> rows;
    {
        // The inner scope returns the connection before the slow password check, which would
        // otherwise keep it from other requests.
        auto db = pool_.Acquire();
        rows = db->Query("SELECT name, avatar_url, created_at, password_hash FROM users WHERE name = ?", {name});
    }
    if (rows.empty()) {
        // The result is dropped on purpose; the call is made for the time it takes.
        VerifyPassword(password, decoyHash_);
        return std::nullopt;
    }
    if (!VerifyPassword(password, rows[0].Text(3))) return std::nullopt;
    return ReadUser(rows);
}

std::optional<UserRecord> SqlServiceStore::FindUser(std::string_view name) {
    auto db = pool_.Acquire();
    return ReadUser(db->Query("SELECT name, avatar_url, created_at FROM users WHERE name = ?", {name}));
}

// Adds the attempt and clears old ones of all addresses in one go, so the table needs no separate
// cleaning job. The cutoff counts back from `at`: for 100,000,000 it is 13,600,000, and an attempt
// at exactly that time stays.
void SqlServiceStore::RecordLoginAttempt(std::string_view address, bool succeeded, UnixMs at) {
    InTransaction(dialect_.beginWrite, [&](SqlConnection& db) {
        db.Execute("INSERT INTO login_attempts (address, succeeded, at) VALUES (?, ?, ?)", {address, succeeded, at});
        db.Execute("DELETE FROM login_attempts WHERE at < ?", {at - LOGIN_ATTEMPTS_KEPT_MS});
    });
}

// Counts failures from `since` on, that moment included. A successful login in between does not
// reset the count.
int SqlServiceStore::CountFailedLogins(std::string_view address, UnixMs since) {
    auto db = pool_.Acquire();
    auto rows = db->Query("SELECT COUNT(*) FROM login_attempts WHERE address = ? AND succeeded = 0 AND at >= ?",
                          {address, since});
    return Clamp32(rows.at(0).Int(0));
}

// A file is identified by its bytes alone. Uploading the same bytes again returns the same hash
// with `added` false, and the new name, description and credits are ignored.
AddMidiResult SqlServiceStore::AddMidi(const NewMidi& midi) {
    std::string hash = Net::MiscHelper::GetHexEncodedMd5Hash(midi.bytes);
    bool added = InTransaction(dialect_.beginWrite, [&](SqlConnection& db) {
        // Ends early for a known file, before its names can add catalogue records. Two uploads at
        // the same moment can both pass this check; the insert into `midis` below decides between
        // them.
        if (!db.Query("SELECT id FROM midis WHERE hash = ?", {hash}).empty()) return false;
        std::optional<std::string> authorId, composerId, albumId, songId;
        // An empty name leaves its id unset, so no nameless record is created. Author and composer
        // share the kind 'p', so someone who is both has one id.
        if (!midi.authorName.empty()) authorId = NameId('p', midi.authorName);
        if (!midi.composerName.empty()) composerId = NameId('p', midi.composerName);
        if (!midi.albumName.empty()) albumId = NameId('a', midi.albumName);
        if (!midi.songName.empty()) songId = SongId(midi.albumName, midi.songName);
        // Persons in the order of their ids, so that two uploads naming the
        // same two persons the other way round cannot wait on each other.
        std::vector<std::pair<std::string, std::string_view>> persons;
        if (authorId) persons.emplace_back(*authorId, midi.authorName);
        if (composerId) persons.emplace_back(*composerId, midi.composerName);
        std::sort(persons.begin(), persons.end());
        // When author and composer are the same person the list holds two equal pairs, and the
        // second insert does nothing.
        for (const auto& [id, name] : persons) {
            db.Execute("INSERT INTO persons (id, name) VALUES (?, ?) ON CONFLICT DO NOTHING", {id, name});
        }
        // Binds a missing id as NULL, which is what ReadMidi tests for; an empty string would pass
        // for an id.
        auto optional = [](const std::optional<std::string>& id) -> SqlParam {
            return id ? SqlParam(*id) : SqlParam(nullptr);
        };
        // Persons and album go in before the song, and the song before the MIDI, so that the ids a
        // row refers to are already there. The album's date is the upload time of the first MIDI
        // that named it; later uploads do not move it.
        if (albumId) {
            db.Execute("INSERT INTO albums (id, name, date) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
                       {*albumId, midi.albumName, IsoTime(midi.uploadedAt)});
        }
        if (songId) {
            db.Execute("INSERT INTO songs (id, album_id, composer_id, name) VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING",
                       {*songId, optional(albumId), optional(composerId), midi.songName});
        }
        // RETURNING gives a row only when one was inserted, so an empty result means that another
        // upload of the same bytes came first.
        auto inserted = db.Query(
            "INSERT INTO midis (hash, name, description, artist_name, album_name, song_name, song_id, album_id, "
            "author_id, composer_id, uploader_name, status, uploaded_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING RETURNING id",
            {hash, midi.name, midi.desc, midi.artistName, midi.albumName, midi.songName, optional(songId),
             optional(albumId), optional(authorId), optional(composerId), midi.uploaderName, midi.status,
             midi.uploadedAt});
        if (inserted.empty()) return false;
        // The bytes have a table of their own, so listing MIDIs does not read them. Being in the
        // same transaction, a MIDI is not visible without its file.
        db.Execute("INSERT INTO midi_files (midi_id, bytes) VALUES (?, ?)", {inserted[0].Int(0), SqlBlob{midi.bytes}});
        return true;
    });
    return {hash, added};
}

std::optional<MidiProto> SqlServiceStore::GetMidi(std::string_view hash) {
    auto db = pool_.Acquire();
    auto rows = db->Query(MidiSelect("WHERE m.hash = ?"), {hash});
    if (rows.empty()) return std::nullopt;
    return ReadMidi(rows[0]);
}

std::optional<std::string> SqlServiceStore::MidiBytes(std::string_view hash) {
    auto db = pool_.Acquire();
    auto rows = db->Query("SELECT f.bytes FROM midi_files f JOIN midis m ON m.id = f.midi_id WHERE m.hash = ?", {hash});
    if (rows.empty()) return std::nullopt;
    return rows[0].Text(0);
}

std::vector<MidiProto> SqlServiceStore::SearchMidis(std::string_view query, int page) {
    // The upper bound keeps page times page size within an int. A page out of range gives an empty
    // list, like a page past the end.
    if (page < 0 || page > std::numeric_limits<int>::max() / STORE_PAGE_SIZE) return {};
    std::vector<std::string> words = SearchWords(query);
    auto db = pool_.Acquire();
    // A query without usable words lists the whole catalogue, newest first.
    if (words.empty()) {
        // The page's ids first, so that rows skipped by the offset are not joined.
        return ReadMidis(db->Query(
            MidiSelect("(SELECT id FROM midis ORDER BY id DESC LIMIT ? OFFSET ?) page JOIN midis m ON m.id = page.id",
                       "ORDER BY m.id DESC"),
            {STORE_PAGE_SIZE, PageOffset(page)}));
    }
    // The dialect's two pieces must hold exactly three placeholders between them, in this order:
    // match text, limit, offset.
    return ReadMidis(db->Query(MidiSelect(dialect_.searchFrom, dialect_.searchTail),
                               {dialect_.MatchText(words), STORE_PAGE_SIZE, PageOffset(page)}));
}

void SqlServiceStore::CountDownload(std::string_view hash) {
    auto db = pool_.Acquire();
    // Adding inside the statement means that simultaneous downloads do not overwrite each other's
    // count. An unknown hash changes no row and raises no error.
    db->Execute("UPDATE midis SET download_count = download_count + 1 WHERE hash = ?", {hash});
}

MidiBundleProto SqlServiceStore::Bundle() {
    // Albums, songs and persons are referred to by id from the MIDIs, so the five queries share
    // one transaction. How well they agree rests on the isolation that beginRead asks for.
    return InTransaction(dialect_.beginRead, [&](SqlConnection& db) {
        MidiBundleProto bundle;
        bundle.midis = ReadMidis(db.Query(MidiSelect("ORDER BY m.id DESC")));
        for (const SqlRow& row : db.Query("SELECT id, name, date FROM albums ORDER BY date, id")) {
            Storage::Protos::Api::AlbumProto album;
            album._id = row.Text(0);
            album.name = row.Text(1);
            album.date = row.Text(2);
            bundle.albums.push_back(std::move(album));
        }
        for (const SqlRow& row : db.Query("SELECT id, album_id, composer_id, name, track FROM songs ORDER BY id")) {
            Storage::Protos::Api::SongProto song;
            song._id = row.Text(0);
            if (!row.IsNull(1)) song.albumId = row.Text(1);
            if (!row.IsNull(2)) song.composerId = row.Text(2);
            song.name = row.Text(3);
            song.track = Clamp32(row.Int(4));
            bundle.songs.push_back(std::move(song));
        }
        for (const SqlRow& row : db.Query("SELECT id, name FROM persons ORDER BY id")) {
            bundle.persons.push_back({row.Text(0), row.Text(1)});
        }
        for (const SqlRow& row : db.Query("SELECT src, lang, ns, text FROM translations ORDER BY src, lang, ns")) {
            bundle.translations.push_back({row.Text(0), row.Text(1), row.Text(2), row.Text(3)});
        }
        return bundle;
    });
}

// Stores a play and updates the user's best play and the MIDI's totals with it. Returns false,
// with nothing added, for an unknown MIDI or user or a play that is already stored.
bool SqlServiceStore::InsertTrial(std::string_view hash, const TrialRecord& record) {
    return InTransaction(dialect_.beginWrite, [&](SqlConnection& db) {
        // Reads the MIDI's row with the dialect's locking suffix before anything else, so that
        // plays of one MIDI line up here instead of clashing at the updates below.
        auto midiId = FirstId(
            db.Query("SELECT id FROM midis WHERE hash = ?" + std::string(dialect_.forUpdate), {hash}));
        auto userId = UserId(db, record.userName);
        if (!midiId || !userId) return false;
        const Net::Trial& t = record.trial;
        // NULL instead of an empty string, because SQL's unique constraints let many NULLs stand
        // side by side, while equal strings collide.
        SqlParam playId = record.playId.empty() ? SqlParam(nullptr) : SqlParam(record.playId);
        auto inserted = db.Query(
            "INSERT INTO trials (midi_id, user_id, play_id, withdrew, score, combo, accuracy, duration, perfect_count, "
            "great_count, good_count, bad_count, miss_count, version, grade, performance, passed, played_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING RETURNING id",
            {*midiId, *userId, playId, t.withdrew, t.score, t.combo, t.accuracy, t.duration, t.perfectCount,
             t.greatCount, t.goodCount, t.badCount, t.missCount, t.version, record.grade, record.performance,
             record.passed, record.playedAt});
        // Leaving here keeps a play that is sent twice from being counted twice.
        if (inserted.empty()) return false;
        // A withdrawn play is stored and counted in the totals but cannot become a best play, so
        // it stays out of the rankings.
        if (!t.withdrew) {
            // Each user's best play, kept beside the plays, so that a ranking
            // page is read from an index instead of sorting every play.
            db.Execute(
                "INSERT INTO best_trials (midi_id, user_id, trial_id, score, played_at) VALUES (?, ?, ?, ?, ?) "
                "ON CONFLICT (midi_id, user_id) DO UPDATE SET trial_id = excluded.trial_id, score = excluded.score, "
                "played_at = excluded.played_at WHERE excluded.score > best_trials.score OR "
                "(excluded.score = best_trials.score AND excluded.played_at < best_trials.played_at)",
                {*midiId, *userId, inserted[0].Int(0), t.score, record.playedAt});
        }
        std::array<int, 6> grades{};
        // The letters stand in the order of s_count to f_count in the update below. Grade "A" is
        // found at index 1, so a_count grows by 1 and the others by 0. A letter not listed counts
        // towards no grade, though the play still counts as a trial.
        constexpr std::string_view GRADES = "SABCDF";
        // By the first letter: the game's top grade "SS" is an S play.
        if (!record.grade.empty()) {
            std::size_t index = GRADES.find(record.grade[0]);
            if (index != std::string_view::npos) grades[index] = 1;
        }
        // Passed and its negation are both added, so a play raises exactly one of pass_count and
        // fail_count. The sums are bound as doubles, matching ReadMidi, which reads them as reals.
        db.Execute(
            "UPDATE midis SET trial_count = trial_count + 1, score_sum = score_sum + ?, combo_sum = combo_sum + ?, "
            "accuracy_sum = accuracy_sum + ?, pass_count = pass_count + ?, fail_count = fail_count + ?, "
            "s_count = s_count + ?, a_count = a_count + ?, b_count = b_count + ?, c_count = c_count + ?, "
            "d_count = d_count + ?, f_count = f_count + ? WHERE id = ?",
            {static_cast<double>(t.score), static_cast<double>(t.combo), static_cast<double>(t.accuracy), record.passed,
             !record.passed, grades[0], grades[1], grades[2], grades[3], grades[4], grades[5], *midiId});
        return true;
    });
}

std::vector<RankingEntry> SqlServiceStore::Ranking(std::string_view hash, int page) {
    if (page < 0 || page > std::numeric_limits<int>::max() / STORE_PAGE_SIZE) return {};
    auto db = pool_.Acquire();
    // Equal scores are ordered by the earlier play and then by trial id. That last key leaves no
    // ties, so an entry cannot shift between pages while the data stays the same. For an unknown
    // hash the subquery is NULL and the list is empty.
    auto rows = db->Query("SELECT " + std::string(TRIAL_COLUMNS) +
                              " FROM best_trials b JOIN trials t ON t.id = b.trial_id JOIN users u ON u.id = b.user_id "
                              // The MIDI's id as a value, so that the page is read in the
                              // ranked index's order and only its rows are joined.
                              "WHERE b.midi_id = (SELECT id FROM midis WHERE hash = ?) "
                              "ORDER BY b.score DESC, b.played_at, b.trial_id LIMIT ? OFFSET ?",
                          {hash, STORE_PAGE_SIZE, PageOffset(page)});
    std::vector<RankingEntry> entries;
    entries.reserve(rows.size());
    for (const SqlRow& row : rows) entries.push_back(ReadRanking(row, hash));
    return entries;
}

namespace {

// The tail shared by BestTrial and AddComment, put after a select list, hence the leading space.
// It takes the hash and then the user name, and finds at most one row, as best_trials is keyed by
// MIDI and user.
constexpr std::string_view BEST_TRIAL_SQL =
    " FROM best_trials b JOIN midis m ON m.id = b.midi_id JOIN users u ON u.id = b.user_id "
    "JOIN trials t ON t.id = b.trial_id WHERE m.hash = ? AND u.name = ?";

}  // namespace

std::optional<RankingEntry> SqlServiceStore::BestTrial(std::string_view hash, std::string_view userName) {
    auto db = pool_.Acquire();
    auto rows = db->Query("SELECT " + std::string(TRIAL_COLUMNS) + std::string(BEST_TRIAL_SQL), {hash, userName});
    if (rows.empty()) return std::nullopt;
    return ReadRanking(rows[0], hash);
}

bool SqlServiceStore::AddComment(std::string_view hash, std::string_view userName, std::string_view text, UnixMs at) {
    return InTransaction(dialect_.beginWrite, [&](SqlConnection& db) {
        auto midiId = FirstId(db.Query("SELECT id FROM midis WHERE hash = ?", {hash}));
        auto userId = UserId(db, userName);
        if (!midiId || !userId) return false;
        // The grade is copied into the comment, so it goes on showing what the user had reached
        // when writing, even after a better play. Without a best play it is empty.
        auto best = db.Query("SELECT t.grade" + std::string(BEST_TRIAL_SQL), {hash, userName});
        std::string grade = best.empty() ? std::string() : best[0].Text(0);
        db.Execute("INSERT INTO comments (midi_id, user_id, text, trial_grade, created_at) VALUES (?, ?, ?, ?, ?)",
                   {*midiId, *userId, text, grade, at});
        return true;
    });
}

std::vector<CommentRecord> SqlServiceStore::Comments(std::string_view hash, int limit) {
    // Handled before the query, because databases differ on a negative LIMIT: SQLite takes it as
    // no limit, PostgreSQL as an error.
    if (limit <= 0) return {};
    auto db = pool_.Acquire();
    auto rows = db->Query(
        "SELECT u.name, u.avatar_url, c.text, c.trial_grade, c.created_at FROM comments c "
        "JOIN midis m ON m.id = c.midi_id JOIN users u ON u.id = c.user_id WHERE m.hash = ? "
        "ORDER BY c.created_at DESC, c.id DESC LIMIT ?",
        {hash, limit});
    std::vector<CommentRecord> comments;
    comments.reserve(rows.size());
    for (const SqlRow& row : rows) {
        comments.push_back({row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Int(4)});
    }
    return comments;
}

// Sets a state and does not toggle it: loving twice returns true both times and counts once. False
// means that the MIDI or the user is unknown.
bool SqlServiceStore::SetLove(std::string_view hash, std::string_view userName, bool love) {
    return InTransaction(dialect_.beginWrite, [&](SqlConnection& db) {
        auto midiId = FirstId(
            db.Query("SELECT id FROM midis WHERE hash = ?" + std::string(dialect_.forUpdate), {hash}));
        auto userId = UserId(db, userName);
        if (!midiId || !userId) return false;
        std::int64_t changed = love ? db.Execute(
                                          "INSERT INTO loves (midi_id, user_id) VALUES (?, ?) ON CONFLICT DO NOTHING",
                                          {*midiId, *userId})
                                    : db.Execute("DELETE FROM loves WHERE midi_id = ? AND user_id = ?",
                                                 {*midiId, *userId});
        // The counter moves only if a row was really added or removed, which keeps it equal to the
        // number of rows in `loves`.
        if (changed > 0) {
            db.Execute("UPDATE midis SET love_count = love_count + ? WHERE id = ?", {love ? 1 : -1, *midiId});
        }
        return true;
    });
}

// The vote is -1, 0 or 1, and 0 takes an earlier vote back. Returns false for other values and for
// an unknown MIDI or user.
bool SqlServiceStore::SetVote(std::string_view hash, std::string_view userName, int vote) {
    if (vote < -1 || vote > 1) return false;
    return InTransaction(dialect_.beginWrite, [&](SqlConnection& db) {
        auto midiId = FirstId(
            db.Query("SELECT id FROM midis WHERE hash = ?" + std::string(dialect_.forUpdate), {hash}));
        auto userId = UserId(db, userName);
        if (!midiId || !userId) return false;
        // The old value decides what is added to the totals, so it must be read after the MIDI's
        // row is locked; two requests working from the same old value would count its change
        // twice.
        auto rows = db.Query("SELECT value FROM votes WHERE midi_id = ? AND user_id = ?", {*midiId, *userId});
        int old = rows.empty() ? 0 : static_cast<int>(rows[0].Int(0));
        if (old == vote) return true;
        // A vote of 0 is stored as no row at all, which is why a missing row reads as 0 here and
        // in Vote.
        if (vote == 0) {
            db.Execute("DELETE FROM votes WHERE midi_id = ? AND user_id = ?", {*midiId, *userId});
        } else {
            db.Execute(
                "INSERT INTO votes (midi_id, user_id, value) VALUES (?, ?, ?) "
                "ON CONFLICT (midi_id, user_id) DO UPDATE SET value = excluded.value",
                {*midiId, *userId, vote});
        }
        // Differences between new and old vote. Going from -1 to 1 gives count 0, sum +2, up +1
        // and down -1; a first vote of 1 gives +1, +1, +1 and 0.
        int count = (vote != 0) - (old != 0);
        int up = (vote == 1) - (old == 1);
        int down = (vote == -1) - (old == -1);
        db.Execute(
            "UPDATE midis SET vote_count = vote_count + ?, vote_sum = vote_sum + ?, up_count = up_count + ?, "
            "down_count = down_count + ? WHERE id = ?",
            {count, vote - old, up, down, *midiId});
        return true;
    });
}

// An unknown MIDI or user gives false, the same as one who does not love it.
bool SqlServiceStore::Loves(std::string_view hash, std::string_view userName) {
    auto db = pool_.Acquire();
    return !db->Query(
                  "SELECT 1 FROM loves l JOIN midis m ON m.id = l.midi_id JOIN users u ON u.id = l.user_id "
                  "WHERE m.hash = ? AND u.name = ?",
                  {hash, userName})
                .empty();
}

// Gives 0 for no vote and also for an unknown MIDI or user.
int SqlServiceStore::Vote(std::string_view hash, std::string_view userName) {
    auto db = pool_.Acquire();
    auto rows = db->Query(
        "SELECT v.value FROM votes v JOIN midis m ON m.id = v.midi_id JOIN users u ON u.id = v.user_id "
        "WHERE m.hash = ? AND u.name = ?",
        {hash, userName});
    return rows.empty() ? 0 : static_cast<int>(rows[0].Int(0));
}

// All three keys must match exactly; there is no fallback to another language or namespace, so the
// caller handles nullopt.
std::optional<std::string> SqlServiceStore::Translate(std::string_view src, std::string_view lang,
                                                      std::string_view ns) {
    auto db = pool_.Acquire();
    auto rows = db->Query("SELECT text FROM translations WHERE src = ? AND lang = ? AND ns = ?", {src, lang, ns});
    if (rows.empty()) return std::nullopt;
    return rows[0].Text(0);
}

// One transaction for the whole list: an error leaves the old texts in place. If a key appears
// twice, the later text wins.
void SqlServiceStore::ImportTranslations(const std::vector<TranslationProto>& translations) {
    InTransaction(dialect_.beginWrite, [&](SqlConnection& db) {
        for (const TranslationProto& t : translations) {
            db.Execute(
                "INSERT INTO translations (src, lang, ns, text) VALUES (?, ?, ?, ?) "
                "ON CONFLICT (src, lang, ns) DO UPDATE SET text = excluded.text",
                {t.src.value_or(""), t.lang.value_or(""), t.ns.value_or(""), t.text.value_or("")});
        }
    });
}

// Nullopt means that the setting was never stored, which differs from one stored as an empty
// string.
std::optional<std::string> SqlServiceStore::Setting(std::string_view key) {
    auto db = pool_.Acquire();
    auto rows = db->Query("SELECT value FROM settings WHERE name = ?", {key});
    if (rows.empty()) return std::nullopt;
    return rows[0].Text(0);
}

void SqlServiceStore::SetSetting(std::string_view key, std::string_view value) {
    auto db = pool_.Acquire();
    // Inserts or overwrites in one statement, so two writers of a new key do not fail on each
    // other; the last one stays.
    db->Execute(
        "INSERT INTO settings (name, value) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET value = excluded.value",
        {key, value});
}

void SqlServiceStore::AddErrorReport(const ErrorReportRecord& report) {
    auto db = pool_.Acquire();
    db->Execute("INSERT INTO error_reports (address, user_name, json, created_at) VALUES (?, ?, ?, ?)",
                {report.address, report.userName, report.json, report.createdAt});
}

std::vector<ErrorReportRecord> SqlServiceStore::ErrorReports(int limit) {
    if (limit <= 0) return {};
    auto db = pool_.Acquire();
    // Newest first; the id orders reports that came in the same millisecond.
    auto rows = db->Query(
        "SELECT address, user_name, json, created_at FROM error_reports ORDER BY created_at DESC, id DESC LIMIT ?",
        {limit});
    std::vector<ErrorReportRecord> reports;
    reports.reserve(rows.size());
    for (const SqlRow& row : rows) reports.push_back({row.Text(0), row.Text(1), row.Text(2), row.Int(3)});
    return reports;
}

}  // namespace Lumavell::Server
