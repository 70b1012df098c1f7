#pragma once
// Runs a test suite once per back end of the service's store: a SQLite file
// in a temporary folder and a fresh database of the throw-away PostgreSQL
// cluster. The PostgreSQL run is skipped, with the reason, only when the
// server programs are not installed.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "server/store/ServiceStore.h"
#include "support/TempFolder.h"

namespace Lumavell::Server::Testing {

enum class Backend { Sqlite, Postgres };

std::string BackendName(const ::testing::TestParamInfo<Backend>& info);

class StoreTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    // Drops the PostgreSQL database: the cluster's folder stays small.
    void TearDown() override;
    // Another store on the same database, as a second server process would
    // open it.
    std::unique_ptr<ServiceStore> Open() const;
    // A cheap scrypt cost: the tests make many accounts.
    static StoreOptions Options();

    std::optional<Lumavell::Testing::TempFolder> folder_;
    std::string where_;
    std::unique_ptr<ServiceStore> store_;
};

}  // namespace Lumavell::Server::Testing
