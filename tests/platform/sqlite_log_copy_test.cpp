// A long run of commits leaves the copying of the log into the file to a
// thread of its own, the next commit copying only what was written
// meanwhile: the log is copied and begins anew though the writer stopped
// short of twice the mark (where a committing connection copies it all
// whatever the thread does), and every document stays readable afterwards.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/database/sqlite_document_db.h"
#include "platform/database/sqlite_log_buffer.h"

namespace tallyvo {
namespace {

// The frames the log holds after one small commit of a connection of its
// own, which copies nothing.
int framesAfterOneCommit(const std::string& file) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, sqlite_log::bufferedLogVfs()), SQLITE_OK);
    int frames = -1;
    sqlite3_wal_hook(
        raw,
        [](void* out, sqlite3*, const char*, int pages) {
            *static_cast<int*>(out) = pages;
            return SQLITE_OK;
        },
        &frames);
    sqlite3_busy_timeout(raw, 5000);
    EXPECT_EQ(sqlite3_exec(raw, "CREATE TABLE IF NOT EXISTS probe(n); INSERT INTO probe VALUES(1)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(raw);
    sqlite3_close(raw);
    return frames;
}

TEST(SqliteLogCopyTest, ALogPastItsMarkIsCopiedAndBeginsAnewShortOfTwiceIt) {
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "copy");
    // About 48 MB in commits of 480 KB: past the 40 MB mark, short of twice
    // it, where the committing connection copies the log itself.
    const std::string filler(24000, 'x');
    for (int commit = 0; commit < 100; ++commit) {
        WriteBatch b = db.batch();
        for (int i = 0; i < 20; ++i)
            b.set(db.collection("sales").doc("s" + std::to_string(commit * 20 + i)), {{"n", commit}, {"notes", filler}});
        b.commit();
    }
    // A commit of the database asks for a copy once the log is past the mark
    // (10,000 pages); once it is made, the next commit (another connection's,
    // which copies nothing) begins the log anew. Uncopied, the log holds every
    // page written, some 12,700.
    const std::string file = db.filePath().string();
    constexpr int kMark = 10000;
    int frames = -1;
    for (int wait = 0; wait < 150 && (frames < 0 || frames >= kMark); ++wait) {
        db.collection("ticks").doc("t").set({{"n", wait}});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        frames = framesAfterOneCommit(file);
    }
    EXPECT_LT(frames, kMark) << "the log was not copied into the file";

    const auto stored = db.collection("sales").where("n", "==", Json(99)).get();
    ASSERT_EQ(stored.size(), 20u);
    EXPECT_EQ(stored.docs().front().data().value("notes", std::string()), filler);
}

}  // namespace
}  // namespace tallyvo
