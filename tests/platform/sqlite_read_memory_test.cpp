// Reads map the database file; giving that memory back closes only the idle
// connections: a transaction going on meanwhile commits, later reads see
// everything.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>

#include "platform/database/sqlite_document_db.h"

namespace tallyvo {
namespace {

// Resident pages of mapped files, in MB (Linux).
double mappedFileMb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "RssFile:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
    }
    return -1;
}

// 3,000 documents of 8 KB.
void fill(SqliteDocumentDatabase& db) {
    const std::string filler(8000, 'x');
    for (int batch = 0; batch < 6; ++batch) {
        WriteBatch b = db.batch();
        for (int i = 0; i < 500; ++i)
            b.set(db.collection("sales").doc("s" + std::to_string(batch * 500 + i)), {{"n", i}, {"notes", filler}});
        b.commit();
    }
}

TEST(SqliteReadMemoryTest, ReleaseGivesBackTheMappedFileAndSparesReadersAndWriters) {
    if (mappedFileMb() < 0) GTEST_SKIP() << "no /proc/self/status";
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "mem");
    db.setLongLeaseMs(60'000);  // kept idle: only the release gives back
    fill(db);
    db.releaseReadMemory();
    const double before = mappedFileMb();
    ASSERT_EQ(db.collection("sales").get().size(), 3000u);
    const double read = mappedFileMb();
    EXPECT_GT(read - before, 10.0);

    // A transaction holds its connection across the release and commits.
    db.runTransaction([&](Transaction& t) {
        const DocumentSnapshot s = t.get(db.collection("sales").doc("s1"));
        db.releaseReadMemory();
        t.update(db.collection("sales").doc("s1"), {{"n", s.data()["n"].get<int>() + 100}});
    });
    db.releaseReadMemory();
    EXPECT_LT(mappedFileMb(), read - 10.0);
    EXPECT_EQ(db.collection("sales").doc("s1").get().data()["n"], 101);
    EXPECT_EQ(db.collection("sales").get().size(), 3000u);
}

// A long read's connection is closed as it comes back (every one, here):
// nothing it mapped stays, and the next read opens another.
TEST(SqliteReadMemoryTest, ALongReadsConnectionGivesBackWhatItMappedAsItReturns) {
    if (mappedFileMb() < 0) GTEST_SKIP() << "no /proc/self/status";
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "mem");
    fill(db);
    db.releaseReadMemory();
    db.setLongLeaseMs(0);
    const double before = mappedFileMb();
    double during = 0;
    std::size_t seen = 0;
    db.runQueryEach(db.collection("sales"), [&](const DocumentSnapshot&) {
        if (++seen == 2999) during = mappedFileMb();
    });
    EXPECT_EQ(seen, 3000u);
    EXPECT_GT(during - before, 10.0);
    EXPECT_LT(mappedFileMb(), before + 5.0);
    EXPECT_EQ(db.collection("sales").doc("s2999").get().data()["n"], 499);
}

}  // namespace
}  // namespace tallyvo
