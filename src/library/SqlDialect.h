// What differs between the two databases a FlightLibrary runs over: a
// pilot's SQLite file and a club's PostgreSQL server. Every statement
// elsewhere is written once for both.
#pragma once

namespace vantrel {

struct SqlDialect {
    const char* driver; // Qt SQL's driver name
    // Opens a transaction that writes: SQLite takes its write lock at once,
    // so that two writers queue instead of failing on a lock upgrade.
    const char* begin;
    // True when the flight is this library's user's: a column in a pilot's
    // library, the row's owner on the server.
    const char* ownExpression;
    // A pilot's library keeps the owner it is given; the server fills in
    // the role that inserts (its row-level security refuses any other).
    bool storesOwner;
    // Qt's PostgreSQL driver quotes a bound byte array as hex text, twice
    // the size: the kept bytes go as base64, which the server decodes.
    bool bytesAsBase64;
    const char* bytesParameter;
};

inline constexpr SqlDialect SqliteDialect{"QSQLITE", "BEGIN IMMEDIATE", "own", true, false, "?"};
inline constexpr SqlDialect PostgresDialect{"QPSQL", "BEGIN", "(owner = current_user)", false, true,
                                            "decode(?, 'base64')"};

} // namespace vantrel
