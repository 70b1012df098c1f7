/*
 * Runs SQL with ? placeholders on one libpq session and turns the answers into cells or a row
 * count. Query and Execute go through Run and RunOnce, which prepares each text at its first use,
 * binds the parameters and turns failures into SqlConflict or StoreError. ExecuteScript sends its
 * text directly, without preparing it. Both ways share reused_ and Reconnected, which allow one
 * retry on a new session as long as no statement has succeeded since reused_ was set. The names in
 * prepared_ are valid for the current session alone.
 */
#include "server/store/PostgresConnection.h"

#include <libpq-fe.h>

#include <charconv>
#include <memory>

#include "server/store/ServiceStore.h"

namespace Lumavell::Server {

namespace {

// Type ids of the built-in types whose cells are read as numbers or bytes.
constexpr Oid BOOL_OID = 16;
constexpr Oid BYTEA_OID = 17;
constexpr Oid INT8_OID = 20;
constexpr Oid INT2_OID = 21;
constexpr Oid INT4_OID = 23;
constexpr Oid FLOAT4_OID = 700;
constexpr Oid FLOAT8_OID = 701;
constexpr Oid NUMERIC_OID = 1700;

// Lets unique_ptr free a result on the throwing paths too.
struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

void IgnoreNotice(void*, const char*) {
    // "relation already exists, skipping" and the like: the store has nothing to say about them.
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// bytea in the text result format is "\x" and two hex digits a byte.
std::string DecodeBytea(const char* text, int length) {
    // The prefix and whole pairs always make an even length: \x4142 has length 6 and decodes to
    // the two bytes "AB".
    if (length < 2 || text[0] != '\\' || text[1] != 'x' || length % 2 != 0) {
        throw StoreError("bytea cell not in hex form");
    }
    std::string bytes;
    bytes.reserve((length - 2) / 2);
    for (int i = 2; i < length; i += 2) {
        int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) throw StoreError("bytea cell not in hex form");
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

SqlCell ReadCell(const PGresult* result, int row, int column) {
    // Tested first because libpq gives an empty string for NULL, which would pass as an empty text
    // or fail as a number.
    if (PQgetisnull(result, row, column)) return std::monostate{};
    const char* text = PQgetvalue(result, row, column);
    int length = PQgetlength(result, row, column);
    switch (PQftype(result, column)) {
        case BOOL_OID: return std::int64_t{length > 0 && text[0] == 't' ? 1 : 0};
        case INT2_OID:
        case INT4_OID:
        case INT8_OID: {
            std::int64_t value = 0;
            auto [end, ec] = std::from_chars(text, text + length, value);
            // from_chars stops at the first character it cannot use, so the end check refuses a
            // cell that is only partly a number.
            if (ec != std::errc() || end != text + length) throw StoreError("integer cell unreadable");
            return value;
        }
        case FLOAT4_OID:
        case FLOAT8_OID:
        case NUMERIC_OID: {
            // A NUMERIC with more digits than a double can hold is rounded here.
            double value = 0;
            auto [end, ec] = std::from_chars(text, text + length, value);
            if (ec != std::errc() || end != text + length) throw StoreError("number cell unreadable");
            return value;
        }
        case BYTEA_OID: return DecodeBytea(text, length);
        // Other types, such as text and timestamps, stay in the text form PostgreSQL sends.
        default: return std::string(text, length);
    }
}

}  // namespace

struct PostgresConnection::Result {
    ResultPtr result;
};

// PostgreSQL numbers its parameters, so each ? outside quotes becomes $1, $2 and so on. For
// example, a = ? AND b = '?' AND c = ? turns into a = $1 AND b = '?' AND c = $2, with count 2.
std::string NumberPlaceholders(std::string_view sql, int& count) {
    std::string out;
    out.reserve(sql.size() + 16);
    count = 0;
    char quote = 0;
    for (char c : sql) {
        if (quote != 0) {
            if (c == quote) quote = 0;  // a doubled quote closes and reopens: same result
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$' + std::to_string(++count);
        } else {
            out += c;
        }
    }
    return out;
}

PostgresConnection::PostgresConnection(const std::string& address) {
    connection_ = PQconnectdb(address.c_str());
    if (connection_ == nullptr) throw StoreError("cannot connect to PostgreSQL: out of memory");
    if (PQstatus(connection_) != CONNECTION_OK) {
        // Copied before PQfinish, because the message buffer belongs to the connection. PQfinish
        // is needed here since the destructor does not run when a constructor throws.
        std::string message = PQerrorMessage(connection_);
        PQfinish(connection_);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        // The address may carry a password: the message names the server, not the address.
        throw StoreError("cannot connect to PostgreSQL: " + message);
    }
    if (!Configure()) {
        PQfinish(connection_);
        throw StoreError("PostgreSQL refuses the UTF8 client encoding");
    }
}

// These are settings of a session, so they are applied after connecting and again after a reset.
bool PostgresConnection::Configure() {
    PQsetNoticeProcessor(connection_, IgnoreNotice, nullptr);
    if (PQsetClientEncoding(connection_, "UTF8") != 0) return false;
    // The store's joins are written in the order they should run (the table
    // that selects first); searching other orders took longer than running
    // the query.
    ResultPtr order(PQexec(connection_, "SET join_collapse_limit = 1"));
    return true;
}

PostgresConnection::~PostgresConnection() { PQfinish(connection_); }

bool PostgresConnection::Healthy() const { return PQstatus(connection_) == CONNECTION_OK; }

// True means the lost connection was replaced and the caller may repeat its statement. Once a
// statement has succeeded, reused_ is false and a loss is reported instead: a new session would
// lack whatever the old one held, such as an open transaction.
bool PostgresConnection::Reconnected() {
    if (!reused_ || PQstatus(connection_) == CONNECTION_OK) return false;
    reused_ = false;
    PQreset(connection_);
    if (PQstatus(connection_) != CONNECTION_OK || !Configure()) return false;
    // The server forgets prepared statements with their session, so the old names would be unknown
    // in the new one.
    prepared_.clear();
    return true;
}

PostgresConnection::Result PostgresConnection::Run(std::string_view sql, std::span<const SqlParam> params) {
    try {
        Result result = RunOnce(sql, params);
        reused_ = false;
        return result;
    } catch (const StoreError&) {
        // An error on a live connection, such as bad SQL, is thrown on unchanged; only a replaced
        // session leads to the second try, whose own error goes to the caller.
        if (!Reconnected()) throw;
    }
    return RunOnce(sql, params);
}

PostgresConnection::Result PostgresConnection::RunOnce(std::string_view sql, std::span<const SqlParam> params) {
    // Keyed by the text before numbering, so a repeated statement skips both the rewrite and the
    // prepare.
    auto found = prepared_.find(std::string(sql));
    if (found == prepared_.end()) {
        int count = 0;
        std::string numbered = NumberPlaceholders(sql, count);
        // Checked before preparing, so a mismatch leaves nothing in prepared_.
        if (count != static_cast<int>(params.size())) {
            throw StoreError("a statement takes " + std::to_string(count) + " parameters, given " +
                             std::to_string(params.size()));
        }
        // Entries are added only after a successful prepare and removed only all together, so the
        // size gives an unused name: s0, then s1.
        std::string name = "s" + std::to_string(prepared_.size());
        ResultPtr prepared(PQprepare(connection_, name.c_str(), numbered.c_str(), count, nullptr));
        if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
            throw StoreError("cannot prepare a statement: " + std::string(PQerrorMessage(connection_)) + " (in " +
                             std::string(sql.substr(0, 80)) + ")");
        }
        found = prepared_.emplace(std::string(sql), std::move(name)).first;
    }
    // Sized once and not grown afterwards, so the pointers stored in values stay valid until the
    // call.
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    std::vector<int> lengths(params.size(), 0);
    std::vector<int> formats(params.size(), 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const auto& value = params[i].value;
        // Leaves the pointer null, which libpq sends as SQL NULL.
        if (std::holds_alternative<std::nullptr_t>(value)) continue;
        if (const auto* n = std::get_if<std::int64_t>(&value)) {
            texts[i] = std::to_string(*n);
        } else if (const auto* d = std::get_if<double>(&value)) {
            char buffer[32];
            // Writes the shortest text that reads back as the same double, so 0.1 is sent as 0.1.
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *d);
            texts[i].assign(buffer, end);
        } else if (const auto* s = std::get_if<std::string_view>(&value)) {
            // Text parameters are read up to their first NUL and their length is ignored, so the
            // rest would be cut off silently.
            if (s->find('\0') != std::string_view::npos) throw StoreError("a text holds a NUL character");
            texts[i] = *s;
        } else if (const auto* b = std::get_if<SqlBlob>(&value)) {
            texts[i] = b->bytes;
            // Format 1 is binary: the bytes go as they are, with lengths giving their number, so
            // NUL is allowed here.
            formats[i] = 1;
        }
        values[i] = texts[i].c_str();
        lengths[i] = static_cast<int>(texts[i].size());
    }
    // The last argument asks for results as text, which ReadCell relies on.
    ResultPtr result(PQexecPrepared(connection_, found->second.c_str(), static_cast<int>(params.size()), values.data(),
                                    lengths.data(), formats.data(), 0));
    // libpq may return no result at all, for instance when memory runs out; that counts as a
    // failure, and the message then comes from the connection.
    ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
        std::string message = result ? PQresultErrorMessage(result.get()) : PQerrorMessage(connection_);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        std::string code = state ? state : "";
        // PostgreSQL's codes for a serialization failure and a deadlock. They get their own type
        // so that callers can tell them from other errors; without a code the error stays a
        // StoreError.
        if (code == "40001" || code == "40P01") throw SqlConflict(message);
        throw StoreError("a statement failed: " + message + " (in " + std::string(sql.substr(0, 80)) + ")");
    }
    return {std::move(result)};
}

// Cells are copied out before run frees the result. A statement that returns no rows gives an
// empty vector.
std::vector<SqlRow> PostgresConnection::Query(std::string_view sql, std::span<const SqlParam> params) {
    Result run = Run(sql, params);
    const PGresult* result = run.result.get();
    int rowCount = PQntuples(result), columnCount = PQnfields(result);
    std::vector<SqlRow> rows(rowCount);
    for (int r = 0; r < rowCount; ++r) {
        rows[r].cells.reserve(columnCount);
        for (int c = 0; c < columnCount; ++c) rows[r].cells.push_back(ReadCell(result, r, c));
    }
    return rows;
}

std::int64_t PostgresConnection::Execute(std::string_view sql, std::span<const SqlParam> params) {
    Result run = Run(sql, params);
    const char* tuples = PQcmdTuples(run.result.get());
    std::int64_t count = 0;
    // The count comes as text, and is empty for statements that have none, such as CREATE TABLE;
    // count then stays 0.
    if (tuples != nullptr) std::from_chars(tuples, tuples + std::char_traits<char>::length(tuples), count);
    return count;
}

// PQexec accepts several statements in one text, which a prepared statement cannot. It reports the
// last result and stops at the first failure.
void PostgresConnection::ExecuteScript(std::string_view sql) {
    std::string text(sql);
    ResultPtr result(PQexec(connection_, text.c_str()));
    ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && Reconnected()) {
        result.reset(PQexec(connection_, text.c_str()));
        status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    }
    // Cleared after a failure as well, unlike in Run, so a script always uses up the chance to
    // reconnect.
    reused_ = false;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
        std::string message = result ? PQresultErrorMessage(result.get()) : PQerrorMessage(connection_);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        if (state != nullptr && (std::string_view(state) == "40001" || std::string_view(state) == "40P01")) {
            throw SqlConflict(message);
        }
        throw StoreError("a statement failed: " + message + " (in " + text.substr(0, 80) + ")");
    }
}

}  // namespace Lumavell::Server
