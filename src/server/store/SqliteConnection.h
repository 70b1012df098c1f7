#pragma once
// One SQLite connection: WAL journal, a busy timeout so that writers from
// several threads and processes queue instead of failing, and prepared
// statements kept per SQL text.

#include <memory>
#include <string>
#include <unordered_map>

#include "server/store/SqlConnection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Lumavell::Server {

class SqliteConnection final : public SqlConnection {
public:
    explicit SqliteConnection(const std::string& path);
    ~SqliteConnection() override;

    using SqlConnection::Execute;
    using SqlConnection::Query;
    std::vector<SqlRow> Query(std::string_view sql, std::span<const SqlParam> params) override;
    std::int64_t Execute(std::string_view sql, std::span<const SqlParam> params) override;
    void ExecuteScript(std::string_view sql) override;

private:
    struct StatementDeleter {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

    sqlite3_stmt* Prepare(std::string_view sql, std::span<const SqlParam> params);
    [[noreturn]] void Fail(std::string_view what, std::string_view sql) const;

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, Statement> statements_;
};

}  // namespace Lumavell::Server
