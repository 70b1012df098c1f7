/*
 * Runs SQL on one SQLite connection and reports failures as StoreError. Query and Execute get a
 * bound statement from Prepare, which compiles each text once and keeps it in statements_; they
 * step it to the end and leave it to ResetOnExit to ready it for its next use. ExecuteScript goes
 * past that cache and takes several statements in one text. The connection is opened without
 * SQLite's own mutex, so callers must keep two threads from using it at the same time.
 */
#include "server/store/SqliteConnection.h"

#include <sqlite3.h>

#include "server/store/ServiceStore.h"

namespace Lumavell::Server {

namespace {

// How long a writer waits for another one to finish before the call fails.
constexpr int BUSY_TIMEOUT_MS = 10'000;

// SQLite would take the character, since the length is passed along, but its text functions stop
// there: length() counts only what comes before it.
void RejectNul(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) throw StoreError("a text holds a NUL character");
}

// Resets the statement however the call leaves, so that it holds no read lock
// while it sits in the cache.
struct ResetOnExit {
    sqlite3_stmt* statement;
    ~ResetOnExit() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

}  // namespace

void SqliteConnection::StatementDeleter::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

SqliteConnection::SqliteConnection(const std::string& path) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // Even a failed open usually hands out a handle that must be closed, and the message
        // belongs to it, so the text is copied first.
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw StoreError("cannot open the database " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, BUSY_TIMEOUT_MS);
    try {
        // The busy timeout is set earlier because the switch to WAL may have to wait for a lock.
        // Foreign keys are a setting of the connection, not of the database file, so each new
        // connection must turn them on.
        ExecuteScript("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the handle is closed here.
        sqlite3_close(db_);
        throw;
    }
}

SqliteConnection::~SqliteConnection() {
    // sqlite3_close refuses while statements are unfinalized, and the map would be destroyed only
    // after this body.
    statements_.clear();
    sqlite3_close(db_);
}

void SqliteConnection::Fail(std::string_view what, std::string_view sql) const {
    throw StoreError(std::string(what) + ": " + sqlite3_errmsg(db_) + " (in " + std::string(sql.substr(0, 80)) + ")");
}

// The returned pointer stays owned by the cache, which is keyed by the exact text and drops
// nothing until the connection closes: values belong in params, not in the text. Equal texts share
// one statement, so one use must end before the next begins.
sqlite3_stmt* SqliteConnection::Prepare(std::string_view sql, std::span<const SqlParam> params) {
    auto found = statements_.find(std::string(sql));
    if (found == statements_.end()) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw,
                               nullptr) != SQLITE_OK) {
            Fail("cannot prepare a statement", sql);
        }
        found = statements_.emplace(std::string(sql), Statement(raw)).first;
    }
    sqlite3_stmt* statement = found->second.get();
    // SQLite reads an unbound parameter as NULL, so a short list would otherwise run with silent
    // NULLs.
    if (sqlite3_bind_parameter_count(statement) != static_cast<int>(params.size())) {
        throw StoreError("a statement takes " + std::to_string(sqlite3_bind_parameter_count(statement)) +
                         " parameters, given " + std::to_string(params.size()));
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        int index = static_cast<int>(i) + 1;
        int rc = SQLITE_OK;
        const auto& value = params[i].value;
        if (std::holds_alternative<std::nullptr_t>(value)) {
            rc = sqlite3_bind_null(statement, index);
        } else if (const auto* n = std::get_if<std::int64_t>(&value)) {
            rc = sqlite3_bind_int64(statement, index, *n);
        } else if (const auto* d = std::get_if<double>(&value)) {
            rc = sqlite3_bind_double(statement, index, *d);
        } else if (const auto* s = std::get_if<std::string_view>(&value)) {
            RejectNul(*s);
            rc = sqlite3_bind_text64(statement, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (const auto* b = std::get_if<SqlBlob>(&value)) {
            // An empty view may have no data pointer; SQLite reads null as NULL, so point at a byte.
            static const char empty = 0;
            rc = sqlite3_bind_blob64(statement, index, b->bytes.empty() ? &empty : b->bytes.data(), b->bytes.size(),
                                     SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
            Fail("cannot bind a parameter", sql);
        }
    }
    return statement;
}

std::vector<SqlRow> SqliteConnection::Query(std::string_view sql, std::span<const SqlParam> params) {
    sqlite3_stmt* statement = Prepare(sql, params);
    ResetOnExit reset{statement};
    std::vector<SqlRow> rows;
    int columns = sqlite3_column_count(statement);
    for (;;) {
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) Fail("a query failed", sql);
        SqlRow& row = rows.emplace_back();
        row.cells.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER: row.cells.emplace_back(std::int64_t{sqlite3_column_int64(statement, c)}); break;
                case SQLITE_FLOAT: row.cells.emplace_back(sqlite3_column_double(statement, c)); break;
                case SQLITE_NULL: row.cells.emplace_back(std::monostate{}); break;
                // Text and blobs both become strings. A zero-length blob comes back as a null
                // pointer and gives an empty string, distinct from the monostate of NULL.
                default: {
                    const void* data = sqlite3_column_blob(statement, c);
                    int size = sqlite3_column_bytes(statement, c);
                    row.cells.emplace_back(data ? std::string(static_cast<const char*>(data), size) : std::string());
                }
            }
        }
    }
    return rows;
}

std::int64_t SqliteConnection::Execute(std::string_view sql, std::span<const SqlParam> params) {
    sqlite3_stmt* statement = Prepare(sql, params);
    ResetOnExit reset{statement};
    int rc;
    // Rows, such as those of a RETURNING clause, are stepped over so that the statement runs to
    // its end.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) Fail("a statement failed", sql);
    // This counts the latest INSERT, UPDATE or DELETE; other statements leave the earlier number
    // standing.
    return sqlite3_changes64(db_);
}

// Stops at the first failure; statements before it keep their effect unless a transaction around
// them is rolled back.
void SqliteConnection::ExecuteScript(std::string_view sql) {
    std::string text(sql);
    char* error = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw StoreError("a statement failed: " + message + " (in " + text.substr(0, 80) + ")");
    }
}

}  // namespace Lumavell::Server
