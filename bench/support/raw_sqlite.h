#pragma once
// The few calls of the raw baselines.

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "models/record_json.h"

namespace tallyvo::bench {

// Seeding only.

// A raw database in WAL, as an app would keep it.
sqlite3* openRaw(const std::string& file);

// Raw tables keyed by id with `columns` (such as "business_id TEXT, date
// TEXT") before the JSON text, each with an index `<table>_<index>` on
// `indexColumns` when given.
void createTables(sqlite3* db, const std::vector<std::string>& tables, const std::string& columns,
                  const std::string& index = "", const std::string& indexColumns = "");

// Stores one record as its JSON text under its id, as the baselines' tables
// hold them.
void insertRecord(sqlite3* db, const std::string& table, const std::string& id, const Json& data);

// The calls the baselines make in their timed loops stay inline, so
// they time as a hand-written program would.

inline void exec(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

inline sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    return s;
}
inline void bind(sqlite3_stmt* s, int i, const std::string& t) {
    sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// The records whose JSON text is the statement's first column, read as R;
// the statement is reset for its next run. A NULL column is a baseline
// that stored nothing: refused, never parsed.
template <class R>
std::vector<R> records(sqlite3_stmt* st) {
    std::vector<R> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (text == nullptr) {
            sqlite3_reset(st);
            throw std::runtime_error("a record of the hand-written baseline is NULL");
        }
        out.push_back(R::fromJson(Json::parse(text)));
    }
    sqlite3_reset(st);
    return out;
}

}  // namespace tallyvo::bench
