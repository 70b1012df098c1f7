/*
 * Gives a test its own database, chosen by the test parameter, and a store opened on it. SetUp
 * leaves the location in where_, which Open and TearDown read again.
 */
#include "StoreBackends.h"

#include "PostgresCluster.h"

namespace Lumavell::Server::Testing {

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

StoreOptions StoreTest::Options() {
    StoreOptions options;
    options.scryptLogN = 8;
    return options;
}

void StoreTest::SetUp() {
    if (GetParam() == Backend::Sqlite) {
        folder_.emplace();
        where_ = (*folder_ / "service.db").string();
    } else {
        std::string why;
        PostgresCluster* cluster = PostgresCluster::Shared(why);
        if (cluster == nullptr) GTEST_SKIP() << "PostgreSQL back end not tested: " << why;
        where_ = cluster->NewDatabase();
    }
    store_ = Open();
}

void StoreTest::TearDown() {
    // The store must close first: PostgreSQL by default refuses to drop a database that still has
    // connections.
    store_.reset();
    // where_ stays empty when SetUp skipped for lack of a cluster.
    if (GetParam() == Backend::Postgres && !where_.empty()) {
        std::string why;
        PostgresCluster::Shared(why)->DropDatabase(where_);
    }
}

std::unique_ptr<ServiceStore> StoreTest::Open() const { return OpenServiceStore(where_, Options()); }

}  // namespace Lumavell::Server::Testing
