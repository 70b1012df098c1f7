#pragma once
// The little that the store needs of a SQL database, so that one store
// implementation runs on SQLite and on PostgreSQL: statements with bound
// parameters (`?` placeholders), rows of typed cells, and the number of rows
// a change touched. A connection is used by one thread at a time.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Lumavell::Server {

// A transaction lost to another one (deadlock, serialization failure): the
// store runs it again from the start.
struct SqlConflict : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bytes bound as a binary value rather than as text.
struct SqlBlob {
    std::string_view bytes;
};

struct SqlParam {
    std::variant<std::nullptr_t, std::int64_t, double, std::string_view, SqlBlob> value;

    SqlParam(std::nullptr_t) : value(nullptr) {}
    SqlParam(int v) : value(std::int64_t{v}) {}
    SqlParam(std::int64_t v) : value(v) {}
    SqlParam(bool v) : value(std::int64_t{v ? 1 : 0}) {}
    SqlParam(double v) : value(v) {}
    SqlParam(float v) : value(double{v}) {}
    SqlParam(std::string_view v) : value(v) {}
    SqlParam(const std::string& v) : value(std::string_view(v)) {}
    SqlParam(const char* v) : value(std::string_view(v)) {}
    SqlParam(SqlBlob v) : value(v) {}
};

using SqlCell = std::variant<std::monostate, std::int64_t, double, std::string>;

struct SqlRow {
    std::vector<SqlCell> cells;

    bool IsNull(std::size_t column) const;
    std::int64_t Int(std::size_t column) const;  // null reads 0
    double Real(std::size_t column) const;
    std::string Text(std::size_t column) const;  // null reads ""
};

class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    virtual std::vector<SqlRow> Query(std::string_view sql, std::span<const SqlParam> params) = 0;
    // Returns the number of rows the statement inserted, changed or deleted.
    virtual std::int64_t Execute(std::string_view sql, std::span<const SqlParam> params) = 0;
    // Several statements without parameters (schema, transaction control).
    virtual void ExecuteScript(std::string_view sql) = 0;
    // false once the connection is lost: the pool then drops it.
    virtual bool Healthy() const { return true; }
    // Called as the pool hands out a connection that sat idle.
    virtual void Reused() {}

    std::vector<SqlRow> Query(std::string_view sql, std::initializer_list<SqlParam> params = {}) {
        return Query(sql, std::span<const SqlParam>(params.begin(), params.size()));
    }
    std::int64_t Execute(std::string_view sql, std::initializer_list<SqlParam> params = {}) {
        return Execute(sql, std::span<const SqlParam>(params.begin(), params.size()));
    }
};

}  // namespace Lumavell::Server
