#include "support/bench_fixture.h"

#include <unistd.h>

#include "services/firestore_service.h"
#include "services/local_storage_service.h"

namespace tallyvo::bench {

BenchFixture::BenchFixture(const std::string& name) {
    folder = std::filesystem::temp_directory_path() / ("tallyvo-bench-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    layer = std::make_unique<SqliteDocumentDatabase>(folder, "layer");
    session.signIn("B1");
    service = std::make_unique<FirestoreService>(*layer, session);
    raw = openRaw((folder / "raw.sqlite").string());
}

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

}  // namespace tallyvo::bench
