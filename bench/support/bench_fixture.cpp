/*
 * Sets up and tears down a benchmark's two stores, a document database used through the service
 * and a plain SQLite file, in a temporary folder. seedRows feeds both from one callback, 500 rows
 * at a time, leaving out of the raw file the collections marked service-only. Raw tables must
 * exist before seeding, because the inserts are prepared against them.
 */
#include "support/bench_fixture.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <unistd.h>

#include "platform/database/sqlite_document_db.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"

namespace tallyvo::bench {

BenchFixture::BenchFixture(const std::string& name) {
    // The process id keeps concurrent runs apart, and the removal clears what an earlier process
    // with the same id may have left.
    folder = std::filesystem::temp_directory_path() / ("tallyvo-bench-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    layer = std::make_unique<SqliteDocumentDatabase>(folder, "layer");
    session.signIn("B1");
    service = std::make_unique<FirestoreService>(*layer, session);
    raw = openRaw((folder / "raw.sqlite").string());
}

// The service was built on the layer, so it goes first; both databases are closed before their
// folder is deleted.
BenchFixture::~BenchFixture() {
    device.reset();
    service.reset();
    layer.reset();
    sqlite3_close(raw);
    std::filesystem::remove_all(folder);
}

void BenchFixture::createTables(const std::vector<std::string>& tables, const std::string& columns,
                                const std::string& index, const std::string& indexColumns) {
    tallyvo::bench::createTables(raw, tables, columns, index, indexColumns);
}

void BenchFixture::openDevice() {
    std::filesystem::create_directories(folder / "device");
    device = std::make_unique<LocalStorageService>((folder / "device").string());
    device->init();
}

// rowOf refills one reused row that holds pointers, so what they point to must stay valid until
// that row is written.
void BenchFixture::seedRows(std::size_t count, const std::string& columns,
                            const std::function<void(std::size_t i, SeedRow& row)>& rowOf) {
    constexpr std::size_t kBatch = 500;
    std::map<std::string, sqlite3_stmt*> inserts;
    const auto finalize = [&] {
        for (auto& [table, st] : inserts) sqlite3_finalize(st);
    };
    SeedRow row;
    for (std::size_t start = 0; start < count; start += kBatch) {
        DocumentDatabase& target = seedInto != nullptr ? *seedInto : static_cast<DocumentDatabase&>(*layer);
        auto batch = target.batch();
        exec("BEGIN");
        for (std::size_t i = start; i < std::min(count, start + kBatch); ++i) {
            rowOf(i, row);
            batch.set(target.collection(*row.collection).doc(*row.id), *row.data);
            if (serviceOnly.count(*row.collection) != 0) continue;
            sqlite3_stmt*& ins = inserts[*row.collection];
            if (ins == nullptr) {
                std::string values;
                // One placeholder per value plus one for the JSON: three values give ?1 to ?4. The
                // statement is kept per table, so later rows need the same number of values, and
                // columns must name the JSON column last.
                for (std::size_t n = 1; n <= row.values.size() + 1; ++n) values += (n > 1 ? ", ?" : "?") + std::to_string(n);
                ins = prepare("INSERT OR REPLACE INTO " + *row.collection + "(" + columns + ") VALUES(" + values + ")");
            }
            int n = 0;
            for (const RawValue& v : row.values) {
                if (v.text != nullptr)
                    bind(ins, ++n, *v.text);
                else
                    sqlite3_bind_int(ins, ++n, v.flag ? 1 : 0);
            }
            bind(ins, ++n, row.data->dump());
            const int rc = sqlite3_step(ins);
            sqlite3_reset(ins);
            if (rc != SQLITE_DONE) {
                finalize();
                throw std::runtime_error(sqlite3_errmsg(raw));
            }
        }
        exec("COMMIT");
        batch.commit();
    }
    finalize();
}

}  // namespace tallyvo::bench
