/*
 * Chooses the back end from the address alone and hands one store class the matching dialect and a
 * way to open connections.
 */
#include "server/store/ServiceStore.h"

#include "server/store/PostgresConnection.h"
#include "server/store/SqlServiceStore.h"
#include "server/store/SqliteConnection.h"

namespace Lumavell::Server {

namespace {

bool IsPostgresAddress(const std::string& where) {
    return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

}  // namespace

std::unique_ptr<ServiceStore> OpenServiceStore(const std::string& where, const StoreOptions& options) {
    if (IsPostgresAddress(where)) {
        // The lambda owns a copy of the address, so it can open connections long after the
        // caller's string is gone.
        return std::make_unique<SqlServiceStore>(
            PostgresDialect(), [where] { return std::make_unique<PostgresConnection>(where); }, options);
    }
    if (where.empty()) throw StoreError("no database given");
    return std::make_unique<SqlServiceStore>(
        SqliteDialect(), [where] { return std::make_unique<SqliteConnection>(where); }, options);
}

}  // namespace Lumavell::Server
