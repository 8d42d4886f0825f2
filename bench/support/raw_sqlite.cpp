/*
 * Opens a raw SQLite database, creates its tables and stores records in them as JSON text. The
 * caller owns the handle from openRaw and must close it; a failed open, statement or step is
 * thrown as std::runtime_error.
 */
#include "support/raw_sqlite.h"

namespace tallyvo::bench {

sqlite3* openRaw(const std::string& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, so it is released before the
        // throw.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file);
    }
    exec(db, "PRAGMA journal_mode=WAL");
    return db;
}

void createTables(sqlite3* db, const std::vector<std::string>& tables, const std::string& columns,
                  const std::string& index, const std::string& indexColumns) {
    for (const std::string& t : tables) {
        exec(db,
             "CREATE TABLE " + t + "(id TEXT PRIMARY KEY, " + (columns.empty() ? "" : columns + ", ") + "data TEXT)");
        if (!index.empty()) exec(db, "CREATE INDEX " + t + "_" + index + " ON " + t + "(" + indexColumns + ")");
    }
}

void insertRecord(sqlite3* db, const std::string& table, const std::string& id, const Json& data) {
    sqlite3_stmt* ins = prepare(db, "INSERT INTO " + table + "(id, data) VALUES(?1, ?2)");
    // Qualified: unqualified, a temporary string finds std::bind by argument
    // lookup, which binds nothing and leaves the column NULL.
    tallyvo::bench::bind(ins, 1, id);
    tallyvo::bench::bind(ins, 2, data.dump());
    // The result is kept so the statement is finalized on failure too. A duplicate id ends in the
    // throw, as the primary key refuses it.
    const int rc = sqlite3_step(ins);
    sqlite3_finalize(ins);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

}  // namespace tallyvo::bench
