/*
 * Holds what the store words differently for SQLite and PostgreSQL, as two constant dialects, and
 * turns what a user types into full-text search terms. A search takes two steps: SearchWords
 * splits the raw query into plain words, then the chosen dialect's MatchText quotes and joins them
 * into one text, bound as the first of the search's three parameters. The second step leans on the
 * first, since PostgresMatch escapes nothing. Both schemas describe the same tables, so a column
 * added to one belongs in the other too. The dialects do not change once built, so threads can
 * share them.
 */
#include "server/store/SqlDialect.h"

#include "toolkit/Utf8.h"

namespace Lumavell::Server {

namespace {

// Together the two limits bound the match text. Sixteen words of 64 bytes make at most 16 * 67 +
// 15 = 1087 bytes for SQLite and 16 * 68 + 15 * 3 = 1133 for PostgreSQL, however long the query
// was.
constexpr std::size_t MAX_WORDS = 16;
// Counted in bytes, not characters: 64 ASCII letters fit, but of CJK characters at three bytes
// each 21 do.
constexpr std::size_t MAX_WORD_BYTES = 64;

// What a byte that starts no well-formed UTF-8 character reads as here.
constexpr char32_t NOT_A_CHARACTER = 0xFFFFFFFF;

// The code point at byte i and its length in bytes (at least one).
char32_t CharacterAt(std::string_view text, std::size_t i, std::size_t& length) {
    // The decoder moves `end` past what it read, so the distance from i is the character's length.
    std::size_t end = i;
    char32_t c = Systemf::DecodeUtf8At(text, end);
    length = end - i;
    // U+FFFD is also a real character, which takes three bytes in UTF-8 (EF BF BD). Read from a
    // single byte it can only stand for a malformed one, so the length tells the two apart.
    return c == 0xFFFD && length == 1 ? NOT_A_CHARACTER : c;
}

// ASCII letters and digits, and characters beyond ASCII except the blocks of
// punctuation and symbols (which both full-text indexes split words at), so
// that a query word is a word to both and never an empty term. Bytes that
// are not UTF-8 split words too: PostgreSQL refuses them.
bool IsWordCharacter(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // The marker lies above every range below, so without this line a malformed byte would pass as
    // a word character.
    if (c == NOT_A_CHARACTER) return false;
    struct Range {
        char32_t first, last;
    };
    // Both ends of a range are included. The gaps among the fullwidth ranges are deliberate: they
    // hold the fullwidth digits and Latin letters, so U+FF21 (fullwidth A) stays in a word while
    // U+FF20 (fullwidth @) splits it.
    static constexpr Range SEPARATORS[] = {
        {0x80, 0xBF},      // Latin-1 controls, punctuation and signs
        {0xD7, 0xD7},      // multiplication sign
        {0xF7, 0xF7},      // division sign
        {0x2000, 0x206F},  // general punctuation: spaces, dashes, quotes
        {0x2190, 0x2BFF},  // arrows, mathematical and technical signs, shapes, dingbats
        {0x3000, 0x303F},  // CJK punctuation
        {0xFE30, 0xFE4F},  // CJK compatibility forms
        {0xFF00, 0xFF0F},  // fullwidth punctuation
        {0xFF1A, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65}, {0x1F000, 0x1FAFF},  // emoji and pictographs
    };
    for (Range r : SEPARATORS) {
        if (c >= r.first && c <= r.last) return false;
    }
    // Whatever no range names counts as part of a word, so scripts need no entry of their own:
    // U+3042, a hiragana letter, lies just past the CJK punctuation that ends at U+303F.
    return true;
}

// FTS5: each word a quoted string (quotes doubled) matched as a prefix; the
// words joined by spaces must all match.
std::string SqliteMatch(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += ' ';
        // Quoting also keeps words such as AND, OR, NOT and NEAR from being read as FTS5
        // operators. The words moon and li become "moon"* "li"*, where the star stands outside the
        // quotes because inside them it would not mean a prefix.
        text += '"';
        for (char c : word) {
            text += c;
            // A word a"b is written as "a""b"*. SearchWords lets no quote through, so the doubling
            // matters for words from elsewhere.
            if (c == '"') text += '"';
        }
        text += "\"*";
    }
    return text;
}

// to_tsquery: each word a quoted lexeme matched as a prefix, all joined by &.
// Words hold no ASCII punctuation, so no quote or backslash needs escaping.
std::string PostgresMatch(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += " & ";
        // The words moon and li become 'moon':* & 'li':*. A word with a quote in it would end the
        // lexeme early and break the query's syntax, so pass words from SearchWords. No words give
        // an empty text, which does not mean "match everything".
        text += '\'' + word + "':*";
    }
    return text;
}

// Each statement skips what exists, so the script can run on every open. midi_search is
// contentless: it keeps the index but not the texts, and its rowid is the MIDI's id, which is how
// a hit leads back to midis. Its trigger fires on insert alone, so a later change of a name would
// not reach the search. Diacritics are kept, so e and é differ. Nulls do not collide in UNIQUE
// (user_id, play_id), so plays with a null play_id can repeat. best_trials copies score and
// played_at so that one index holds the ranking order.
constexpr std::string_view SQLITE_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  avatar_url TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS login_attempts (
  id INTEGER PRIMARY KEY,
  address TEXT NOT NULL,
  succeeded INTEGER NOT NULL,
  at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS login_attempts_by_address ON login_attempts (address, at);
CREATE INDEX IF NOT EXISTS login_attempts_by_time ON login_attempts (at);
CREATE TABLE IF NOT EXISTS persons (id TEXT PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS albums (id TEXT PRIMARY KEY, name TEXT NOT NULL, date TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS songs (
  id TEXT PRIMARY KEY,
  album_id TEXT REFERENCES albums (id),
  composer_id TEXT REFERENCES persons (id),
  name TEXT NOT NULL,
  track INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS midis (
  id INTEGER PRIMARY KEY,
  hash TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  description TEXT NOT NULL,
  artist_name TEXT NOT NULL,
  album_name TEXT NOT NULL,
  song_name TEXT NOT NULL,
  song_id TEXT REFERENCES songs (id),
  album_id TEXT REFERENCES albums (id),
  author_id TEXT REFERENCES persons (id),
  composer_id TEXT REFERENCES persons (id),
  uploader_name TEXT NOT NULL,
  status TEXT NOT NULL,
  uploaded_at INTEGER NOT NULL,
  trial_count INTEGER NOT NULL DEFAULT 0,
  download_count INTEGER NOT NULL DEFAULT 0,
  love_count INTEGER NOT NULL DEFAULT 0,
  vote_count INTEGER NOT NULL DEFAULT 0,
  vote_sum INTEGER NOT NULL DEFAULT 0,
  up_count INTEGER NOT NULL DEFAULT 0,
  down_count INTEGER NOT NULL DEFAULT 0,
  score_sum REAL NOT NULL DEFAULT 0,
  combo_sum REAL NOT NULL DEFAULT 0,
  accuracy_sum REAL NOT NULL DEFAULT 0,
  pass_count INTEGER NOT NULL DEFAULT 0,
  fail_count INTEGER NOT NULL DEFAULT 0,
  s_count INTEGER NOT NULL DEFAULT 0,
  a_count INTEGER NOT NULL DEFAULT 0,
  b_count INTEGER NOT NULL DEFAULT 0,
  c_count INTEGER NOT NULL DEFAULT 0,
  d_count INTEGER NOT NULL DEFAULT 0,
  f_count INTEGER NOT NULL DEFAULT 0);
CREATE VIRTUAL TABLE IF NOT EXISTS midi_search USING fts5 (
  name, artist, album, song, content = '', prefix = '1 2 3', tokenize = 'unicode61 remove_diacritics 0');
CREATE TRIGGER IF NOT EXISTS midis_searchable AFTER INSERT ON midis BEGIN
  INSERT INTO midi_search (rowid, name, artist, album, song)
  VALUES (new.id, new.name, new.artist_name, new.album_name, new.song_name);
END;
CREATE TABLE IF NOT EXISTS midi_files (midi_id INTEGER PRIMARY KEY REFERENCES midis (id), bytes BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS trials (
  id INTEGER PRIMARY KEY,
  midi_id INTEGER NOT NULL REFERENCES midis (id),
  user_id INTEGER NOT NULL REFERENCES users (id),
  play_id TEXT,
  withdrew INTEGER NOT NULL,
  score INTEGER NOT NULL,
  combo INTEGER NOT NULL,
  accuracy REAL NOT NULL,
  duration INTEGER NOT NULL,
  perfect_count INTEGER NOT NULL,
  great_count INTEGER NOT NULL,
  good_count INTEGER NOT NULL,
  bad_count INTEGER NOT NULL,
  miss_count INTEGER NOT NULL,
  version INTEGER NOT NULL,
  grade TEXT NOT NULL,
  performance INTEGER NOT NULL,
  passed INTEGER NOT NULL,
  played_at INTEGER NOT NULL,
  UNIQUE (user_id, play_id));
CREATE TABLE IF NOT EXISTS best_trials (
  midi_id INTEGER NOT NULL REFERENCES midis (id),
  user_id INTEGER NOT NULL REFERENCES users (id),
  trial_id INTEGER NOT NULL REFERENCES trials (id),
  score INTEGER NOT NULL,
  played_at INTEGER NOT NULL,
  PRIMARY KEY (midi_id, user_id));
CREATE INDEX IF NOT EXISTS best_trials_ranked ON best_trials (midi_id, score DESC, played_at, trial_id);
CREATE TABLE IF NOT EXISTS comments (
  id INTEGER PRIMARY KEY,
  midi_id INTEGER NOT NULL REFERENCES midis (id),
  user_id INTEGER NOT NULL REFERENCES users (id),
  text TEXT NOT NULL,
  trial_grade TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS comments_by_midi ON comments (midi_id, created_at);
CREATE TABLE IF NOT EXISTS loves (
  midi_id INTEGER NOT NULL REFERENCES midis (id),
  user_id INTEGER NOT NULL REFERENCES users (id),
  PRIMARY KEY (midi_id, user_id));
CREATE TABLE IF NOT EXISTS votes (
  midi_id INTEGER NOT NULL REFERENCES midis (id),
  user_id INTEGER NOT NULL REFERENCES users (id),
  value INTEGER NOT NULL,
  PRIMARY KEY (midi_id, user_id));
CREATE TABLE IF NOT EXISTS translations (
  src TEXT NOT NULL, lang TEXT NOT NULL, ns TEXT NOT NULL, text TEXT NOT NULL,
  PRIMARY KEY (src, lang, ns));
CREATE TABLE IF NOT EXISTS settings (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS error_reports (
  id INTEGER PRIMARY KEY,
  address TEXT NOT NULL,
  user_name TEXT NOT NULL,
  json TEXT NOT NULL,
  created_at INTEGER NOT NULL);
)sql";

// As SQLite's, with identity ids, double precision sums, bytea and a stored
// tsvector with its GIN index for search. The index takes each upload at once
// (no pending list): otherwise every search reads the list of uploads not yet
// merged, and the planner, misled, walks the whole table for a rare word.
constexpr std::string_view POSTGRES_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS users (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  avatar_url TEXT NOT NULL DEFAULT '',
  created_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS login_attempts (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  address TEXT NOT NULL,
  succeeded INTEGER NOT NULL,
  at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS login_attempts_by_address ON login_attempts (address, at);
CREATE INDEX IF NOT EXISTS login_attempts_by_time ON login_attempts (at);
CREATE TABLE IF NOT EXISTS persons (id TEXT PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS albums (id TEXT PRIMARY KEY, name TEXT NOT NULL, date TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS songs (
  id TEXT PRIMARY KEY,
  album_id TEXT REFERENCES albums (id),
  composer_id TEXT REFERENCES persons (id),
  name TEXT NOT NULL,
  track INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS midis (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  hash TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  description TEXT NOT NULL,
  artist_name TEXT NOT NULL,
  album_name TEXT NOT NULL,
  song_name TEXT NOT NULL,
  song_id TEXT REFERENCES songs (id),
  album_id TEXT REFERENCES albums (id),
  author_id TEXT REFERENCES persons (id),
  composer_id TEXT REFERENCES persons (id),
  uploader_name TEXT NOT NULL,
  status TEXT NOT NULL,
  uploaded_at BIGINT NOT NULL,
  trial_count INTEGER NOT NULL DEFAULT 0,
  download_count INTEGER NOT NULL DEFAULT 0,
  love_count INTEGER NOT NULL DEFAULT 0,
  vote_count INTEGER NOT NULL DEFAULT 0,
  vote_sum INTEGER NOT NULL DEFAULT 0,
  up_count INTEGER NOT NULL DEFAULT 0,
  down_count INTEGER NOT NULL DEFAULT 0,
  score_sum DOUBLE PRECISION NOT NULL DEFAULT 0,
  combo_sum DOUBLE PRECISION NOT NULL DEFAULT 0,
  accuracy_sum DOUBLE PRECISION NOT NULL DEFAULT 0,
  pass_count INTEGER NOT NULL DEFAULT 0,
  fail_count INTEGER NOT NULL DEFAULT 0,
  s_count INTEGER NOT NULL DEFAULT 0,
  a_count INTEGER NOT NULL DEFAULT 0,
  b_count INTEGER NOT NULL DEFAULT 0,
  c_count INTEGER NOT NULL DEFAULT 0,
  d_count INTEGER NOT NULL DEFAULT 0,
  f_count INTEGER NOT NULL DEFAULT 0,
  search TSVECTOR GENERATED ALWAYS AS (to_tsvector('simple'::regconfig,
    name || ' ' || artist_name || ' ' || album_name || ' ' || song_name)) STORED);
CREATE INDEX IF NOT EXISTS midis_search ON midis USING GIN (search) WITH (fastupdate = off);
CREATE TABLE IF NOT EXISTS midi_files (midi_id BIGINT PRIMARY KEY REFERENCES midis (id), bytes BYTEA NOT NULL);
CREATE TABLE IF NOT EXISTS trials (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  midi_id BIGINT NOT NULL REFERENCES midis (id),
  user_id BIGINT NOT NULL REFERENCES users (id),
  play_id TEXT,
  withdrew INTEGER NOT NULL,
  score INTEGER NOT NULL,
  combo INTEGER NOT NULL,
  accuracy DOUBLE PRECISION NOT NULL,
  duration INTEGER NOT NULL,
  perfect_count INTEGER NOT NULL,
  great_count INTEGER NOT NULL,
  good_count INTEGER NOT NULL,
  bad_count INTEGER NOT NULL,
  miss_count INTEGER NOT NULL,
  version INTEGER NOT NULL,
  grade TEXT NOT NULL,
  performance INTEGER NOT NULL,
  passed INTEGER NOT NULL,
  played_at BIGINT NOT NULL,
  UNIQUE (user_id, play_id));
CREATE TABLE IF NOT EXISTS best_trials (
  midi_id BIGINT NOT NULL REFERENCES midis (id),
  user_id BIGINT NOT NULL REFERENCES users (id),
  trial_id BIGINT NOT NULL REFERENCES trials (id),
  score INTEGER NOT NULL,
  played_at BIGINT NOT NULL,
  PRIMARY KEY (midi_id, user_id));
CREATE INDEX IF NOT EXISTS best_trials_ranked ON best_trials (midi_id, score DESC, played_at, trial_id);
CREATE TABLE IF NOT EXISTS comments (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  midi_id BIGINT NOT NULL REFERENCES midis (id),
  user_id BIGINT NOT NULL REFERENCES users (id),
  text TEXT NOT NULL,
  trial_grade TEXT NOT NULL,
  created_at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS comments_by_midi ON comments (midi_id, created_at);
CREATE TABLE IF NOT EXISTS loves (
  midi_id BIGINT NOT NULL REFERENCES midis (id),
  user_id BIGINT NOT NULL REFERENCES users (id),
  PRIMARY KEY (midi_id, user_id));
CREATE TABLE IF NOT EXISTS votes (
  midi_id BIGINT NOT NULL REFERENCES midis (id),
  user_id BIGINT NOT NULL REFERENCES users (id),
  value INTEGER NOT NULL,
  PRIMARY KEY (midi_id, user_id));
CREATE TABLE IF NOT EXISTS translations (
  src TEXT NOT NULL, lang TEXT NOT NULL, ns TEXT NOT NULL, text TEXT NOT NULL,
  PRIMARY KEY (src, lang, ns));
CREATE TABLE IF NOT EXISTS settings (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS error_reports (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  address TEXT NOT NULL,
  user_name TEXT NOT NULL,
  json TEXT NOT NULL,
  created_at BIGINT NOT NULL);
)sql";

}  // namespace

// BEGIN IMMEDIATE takes SQLite's single write lock at the start, so a transaction that reads first
// cannot fail later when it turns to writing. Writers therefore already queue, which is why
// forUpdate is empty; SQLite has no such clause anyway. All three search parameters sit inside
// searchFrom. The tail sorts again because a join need not keep the order of its subquery.
const SqlDialect& SqliteDialect() {
    static const SqlDialect dialect{
        .name = "SQLite",
        .schema = SQLITE_SCHEMA,
        .schemaLock = "",
        .beginWrite = "BEGIN IMMEDIATE",
        .beginRead = "BEGIN",
        .forUpdate = "",
        // The page is cut inside the full-text index, which walks its rows
        // newest first and stops there, rather than after sorting every match.
        .searchFrom =
            "(SELECT rowid AS id FROM midi_search WHERE midi_search MATCH ? ORDER BY rowid DESC "
            "LIMIT ? OFFSET ?) page JOIN midis m ON m.id = page.id",
        .searchTail = "ORDER BY m.id DESC",
        .MatchText = SqliteMatch,
    };
    // The local static is built once, on the first call, even when threads race for it, and lives
    // until the program ends, so callers may keep the reference.
    return dialect;
}

// Writers run side by side here, so FOR UPDATE locks the one MIDI row and leaves other MIDIs free;
// its leading space matters, as the text is appended to a statement. The advisory lock ends with
// its transaction and needs no unlock. Reads use one snapshot, so several SELECTs in a transaction
// agree with each other. The search parameters all sit in searchTail, in the same order as
// SQLite's: match text, limit, offset. The query must use 'simple' like the stored column, or
// stemming and stop words would make the two disagree.
const SqlDialect& PostgresDialect() {
    static const SqlDialect dialect{
        .name = "PostgreSQL",
        .schema = POSTGRES_SCHEMA,
        // Any constant shared by every process of the service.
        .schemaLock = "SELECT pg_advisory_xact_lock(7320150)",
        .beginWrite = "BEGIN",
        .beginRead = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY",
        .forUpdate = " FOR UPDATE",
        .searchFrom = "midis m",
        .searchTail = "WHERE m.search @@ to_tsquery('simple', ?) ORDER BY m.id DESC LIMIT ? OFFSET ?",
        .MatchText = PostgresMatch,
    };
    return dialect;
}

// Splits at every character that is no word character: "Moon-light 7" gives Moon, light and 7.
// Letter case is left as typed, since both indexes fold it themselves. A query of nothing but
// spaces or punctuation gives an empty list, the same as an empty query.
std::vector<std::string> SearchWords(std::string_view query) {
    std::vector<std::string> words;
    std::string word;
    auto finish = [&] {
        if (!word.empty() && words.size() < MAX_WORDS) words.push_back(std::move(word));
        // A moved-from string has unspecified contents, so it is cleared before the next word is
        // gathered in it.
        word.clear();
    };
    std::size_t i = 0;
    // Stops as soon as the sixteenth word is stored; the rest of the query is not even decoded.
    while (i < query.size() && words.size() < MAX_WORDS) {
        std::size_t length = 0;
        char32_t c = CharacterAt(query, i, length);
        // Characters beyond the limit are consumed without ending the word: 70 ASCII letters give
        // one word of the first 64, not a second word of six. As words match as prefixes, the
        // shortened one still finds the long word.
        if (IsWordCharacter(c)) {
            // Cut between characters, never inside one.
            if (word.size() + length <= MAX_WORD_BYTES) word.append(query.substr(i, length));
        } else {
            finish();
        }
        // The length is at least one even for a malformed byte, which keeps the loop moving.
        i += length;
    }
    // The last word has no separator after it when the query ends in a letter, so it is stored
    // here; "moon" alone would otherwise give no words.
    finish();
    return words;
}

}  // namespace Lumavell::Server
