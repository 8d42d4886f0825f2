// The database file layer gathers a connection's appends to SQLite's log:
// a commit must still be on disk when it returns, and every other
// connection must read each commit whole, whatever the sync setting, across
// the log being copied back and begun anew and frames written twice.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/database/sqlite_log_buffer.h"

namespace tallyvo {
namespace {

sqlite3* open(const std::string& file, const char* vfs) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs) != SQLITE_OK) {
        ADD_FAILURE() << "open: " << (db ? sqlite3_errmsg(db) : "no memory");
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << (error ? error : "?");
        sqlite3_free(error);
    }
}

std::string text(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        if (const auto* t = sqlite3_column_text(s, 0)) out = reinterpret_cast<const char*>(t);
    sqlite3_finalize(s);
    return out;
}

// Round r's rows: 300 of 2 KB, their filler telling the row. An odd round
// writes each twice in its transaction (with a small page cache, so pages
// already in the log are written over).
void writeRound(sqlite3* db, int r) {
    const std::string body = "printf('%.*c', 2048, char(65 + (id % 26)))";
    exec(db, "BEGIN");
    for (int i = 0; i < 300; ++i) {
        const std::string id = std::to_string(r * 1000 + i);
        exec(db, "INSERT INTO t(id, round, body) VALUES(" + id + ", " + std::to_string(r) + ", " +
                     (r % 2 ? std::string("zeroblob(2048)") : "(SELECT " + body + " FROM (SELECT " + id + " AS id))") +
                     ")");
    }
    if (r % 2) exec(db, "UPDATE t SET body = " + body + " WHERE round = " + std::to_string(r));
    exec(db, "COMMIT");
}

std::string expectedSum(int rounds) {
    long long sum = 0;
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < 300; ++i) sum += 65 + (r * 1000 + i) % 26;
    return std::to_string(sum);
}

TEST(SqliteLogBufferTest, EveryReaderSeesEachCommitWholeWhateverTheSyncSetting) {
    // Without copies back, each commit's frames are read from the log as the
    // commit left it; with them, the log is begun anew over its old frames.
    const struct {
        const char* sync;
        int copyEvery;
    } cases[] = {{"FULL", 200}, {"NORMAL", 0}, {"OFF", 0}, {"OFF", 200}};
    for (const auto& [sync, copyEvery] : cases) {
        SCOPED_TRACE(std::string(sync) + " " + std::to_string(copyEvery));
        QTemporaryDir dir;
        const std::string file = dir.filePath("t.sqlite").toStdString();
        sqlite3* writer = open(file, sqlite_log::bufferedLogVfs());
        ASSERT_TRUE(writer);
        exec(writer, "PRAGMA journal_mode=WAL");
        exec(writer, std::string("PRAGMA synchronous=") + sync);
        exec(writer, "PRAGMA wal_autocheckpoint=" + std::to_string(copyEvery));
        exec(writer, "PRAGMA cache_size=20");
        exec(writer, "CREATE TABLE t(id INTEGER PRIMARY KEY, round INTEGER, body BLOB)");
        sqlite3* gathered = open(file, sqlite_log::bufferedLogVfs());
        sqlite3* plain = open(file, nullptr);
        ASSERT_TRUE(gathered && plain);
        for (int r = 0; r < 12; ++r) {
            // A reader still on the round before keeps the copy back from
            // reaching this round's frames: the copy is partial.
            const bool held = r % 4 == 3;
            if (held) {
                exec(plain, "BEGIN");
                text(plain, "SELECT count(*) FROM t");
            }
            writeRound(writer, r);
            if (held) exec(plain, "COMMIT");
            for (sqlite3* reader : {gathered, plain}) {
                EXPECT_EQ(text(reader, "SELECT count(*) FROM t"), std::to_string(300 * (r + 1))) << "round " << r;
                EXPECT_EQ(text(reader, "SELECT sum(unicode(substr(body, 2048, 1))) FROM t"), expectedSum(r + 1))
                    << "round " << r;
            }
        }
        EXPECT_EQ(text(plain, "PRAGMA integrity_check"), "ok");
        sqlite3_close(plain);
        sqlite3_close(gathered);
        sqlite3_close(writer);
    }
}

TEST(SqliteLogBufferTest, ACommitIsInTheFileWhenItReturnsThoughTheProgramEndsThere) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("t.sqlite").toStdString();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, sqlite_log::bufferedLogVfs());
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA wal_autocheckpoint=0;"
                         "CREATE TABLE t(id INTEGER PRIMARY KEY, round INTEGER, body BLOB)",
                     nullptr, nullptr, nullptr);
        for (int r = 0; r < 5; ++r) writeRound(db, r);
        ::_exit(0);  // nothing closed, nothing written on the way out
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    sqlite3* db = open(file, nullptr);
    ASSERT_TRUE(db);
    EXPECT_EQ(text(db, "SELECT count(*) FROM t"), "1500");
    EXPECT_EQ(text(db, "SELECT sum(unicode(substr(body, 2048, 1))) FROM t"), expectedSum(5));
    EXPECT_EQ(text(db, "PRAGMA integrity_check"), "ok");
    sqlite3_close(db);
}

}  // namespace
}  // namespace tallyvo
