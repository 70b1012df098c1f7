#pragma once
// The one implementation of the service's store, over a pool of SQL
// connections and the dialect of its database.

#include <functional>

#include "server/store/ConnectionPool.h"
#include "server/store/ServiceStore.h"
#include "server/store/SqlDialect.h"

namespace Lumavell::Server {

class SqlServiceStore final : public ServiceStore {
public:
    // Opens one connection at once and makes the schema with it.
    SqlServiceStore(const SqlDialect& dialect, ConnectionPool::Factory connect, const StoreOptions& options);

    std::optional<UserRecord> CreateUser(std::string_view name, std::string_view password, UnixMs now) override;
    std::optional<UserRecord> VerifyUser(std::string_view name, std::string_view password) override;
    std::optional<UserRecord> FindUser(std::string_view name) override;
    void RecordLoginAttempt(std::string_view address, bool succeeded, UnixMs at) override;
    int CountFailedLogins(std::string_view address, UnixMs since) override;

    AddMidiResult AddMidi(const NewMidi& midi) override;
    std::optional<MidiProto> GetMidi(std::string_view hash) override;
    std::optional<std::string> MidiBytes(std::string_view hash) override;
    std::vector<MidiProto> SearchMidis(std::string_view query, int page) override;
    void CountDownload(std::string_view hash) override;
    MidiBundleProto Bundle() override;

    bool InsertTrial(std::string_view hash, const TrialRecord& trial) override;
    std::vector<RankingEntry> Ranking(std::string_view hash, int page) override;
    std::optional<RankingEntry> BestTrial(std::string_view hash, std::string_view userName) override;

    bool AddComment(std::string_view hash, std::string_view userName, std::string_view text, UnixMs at) override;
    std::vector<CommentRecord> Comments(std::string_view hash, int limit) override;

    bool SetLove(std::string_view hash, std::string_view userName, bool love) override;
    bool SetVote(std::string_view hash, std::string_view userName, int vote) override;
    bool Loves(std::string_view hash, std::string_view userName) override;
    int Vote(std::string_view hash, std::string_view userName) override;

    std::optional<std::string> Translate(std::string_view src, std::string_view lang, std::string_view ns) override;
    void ImportTranslations(const std::vector<TranslationProto>& translations) override;

    std::optional<std::string> Setting(std::string_view key) override;
    void SetSetting(std::string_view key, std::string_view value) override;

    void AddErrorReport(const ErrorReportRecord& report) override;
    std::vector<ErrorReportRecord> ErrorReports(int limit) override;

private:
    // Runs `work` in a transaction begun with `begin`, and again (a few
    // times) when the database gave it up to a concurrent one.
    template <typename Work>
    auto InTransaction(std::string_view begin, Work work);
    void MakeSchema(SqlConnection& connection);

    const SqlDialect& dialect_;
    StoreOptions options_;
    ConnectionPool pool_;
    // The same scrypt work as a real check, for names that have no account,
    // so that the time taken does not tell which names exist.
    std::string decoyHash_;
};

}  // namespace Lumavell::Server
