#pragma once
// Where SQLite and PostgreSQL differ for the store: the schema, how a write
// transaction begins and holds a MIDI's counters, and full-text search.

#include <string>
#include <string_view>
#include <vector>

namespace Lumavell::Server {

struct SqlDialect {
    std::string_view name;
    // Statements that create every table and index when missing.
    std::string_view schema;
    // Run first in the schema transaction, so that processes starting at once
    // do not create the same tables side by side.
    std::string_view schemaLock;
    std::string_view beginWrite;
    std::string_view beginRead;
    // Appended to the statement that reads a MIDI's id in a write
    // transaction, so that changes of one MIDI's counters queue.
    std::string_view forUpdate;
    // A search's FROM item, naming the midis table `m`, and what follows the
    // joins; together they take three parameters: the text that MatchText
    // makes of the query's words, the page size and the offset. Newest first
    // (the highest id).
    std::string_view searchFrom;
    std::string_view searchTail;
    std::string (*MatchText)(const std::vector<std::string>& words);
};

// The current schema version; a database of a newer one is refused.
inline constexpr int STORE_SCHEMA_VERSION = 1;

const SqlDialect& SqliteDialect();
const SqlDialect& PostgresDialect();

// The words of a search text: runs of letters and digits (ASCII, and the
// characters beyond it that are no punctuation or symbol), at most 16 of
// them, each cut to at most 64 bytes.
std::vector<std::string> SearchWords(std::string_view query);

}  // namespace Lumavell::Server
