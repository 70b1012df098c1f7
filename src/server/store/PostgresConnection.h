#pragma once
// One PostgreSQL connection over libpq: `?` placeholders become $1.., each
// statement is prepared once per connection, texts go as text and bytes as
// binary, and a lost connection reports itself unhealthy so that the pool
// opens a new one.

#include <string>
#include <unordered_map>

#include "server/store/SqlConnection.h"

struct pg_conn;

namespace Lumavell::Server {

class PostgresConnection final : public SqlConnection {
public:
    explicit PostgresConnection(const std::string& address);
    ~PostgresConnection() override;

    using SqlConnection::Execute;
    using SqlConnection::Query;
    std::vector<SqlRow> Query(std::string_view sql, std::span<const SqlParam> params) override;
    std::int64_t Execute(std::string_view sql, std::span<const SqlParam> params) override;
    void ExecuteScript(std::string_view sql) override;
    bool Healthy() const override;
    void Reused() override { reused_ = true; }

private:
    struct Result;
    Result Run(std::string_view sql, std::span<const SqlParam> params);
    Result RunOnce(std::string_view sql, std::span<const SqlParam> params);
    // After a server restart every idle connection is dead, which shows only
    // when it is used. When the first statement on a reused connection finds
    // it lost, nothing of this call reached the server: connect again and
    // send it once more.
    bool Reconnected();
    // The session's settings, after every connect.
    bool Configure();

    pg_conn* connection_ = nullptr;
    std::unordered_map<std::string, std::string> prepared_;  // SQL text -> statement name
    bool reused_ = false;
};

// `?` placeholders as $1, $2, ... (outside quoted literals and names).
std::string NumberPlaceholders(std::string_view sql, int& count);

}  // namespace Lumavell::Server
