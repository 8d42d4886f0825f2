// The business's backup: export of a business with 100,000 sales, 5,000
// customers, 500 products with 1,000 stock batches, 20,000 receipts and
// 2,000 supplier payments (another business alongside) to a JSON file, and
// the restore of that file into the new business of a fresh sign-up on an
// empty database, against hand-written SQLite reading and writing the same
// rows and text in one run. The restored documents are compared with the
// originals once.
// Prints the time ratios and the peak memory of each variant. Both run
// under the program's allocator settings (tuneAllocator).

#include <algorithm>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QString>

#include <chrono>
#include <cstdio>
#include <functional>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "models/customer_model.h"
#include "models/product_model.h"
#include "models/sales_model.h"
#include "platform/device/process_memory.h"
#include "platform/database/sqlite_document_db.h"
#include "services/backup_service.h"
#include "services/feed_by_page.h"
#include "services/firestore_service.h"
#include "services/index_shapes.h"
#include "services/restore_figures.h"
#include "services/sales_by_page.h"
#include "support/bench_session.h"
#include "support/bench_size.h"
#include "support/peak_memory.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"

namespace {

using tallyvo::DateTime;
using tallyvo::Json;
using tallyvo::bench::Doc;
namespace fs = std::filesystem;
namespace backup = tallyvo::backup;

constexpr int kBatch = 500;  // rows a raw restore writes in one transaction
// The fresh sign-up's business the backup is restored into.
const backup::RestoreTarget kNewBusiness{"N1", "owner-n1"};
// Row counts for one seeded business. Two other collections follow from these fields in
// makeDocuments: stock batches are twice `products`, and supplier payments are a tenth of
// `receipts`.
struct Shape {
    const char* business;
    int sales, customers, products, receipts;
};
// B1 is the business that gets exported and restored. B2 lies in the same tables so that reading
// one business has to pass over another's rows. The product counts are not scaled, so a scaled run
// still has 500 and 100 products.
const Shape kShapes[] = {
    {"B1", tallyvo::bench::scaled(100'000), tallyvo::bench::scaled(5'000), 500, tallyvo::bench::scaled(20'000)},
    {"B2", tallyvo::bench::scaled(20'000), tallyvo::bench::scaled(1'000), 100, tallyvo::bench::scaled(4'000)}};

// Builds the rows of both businesses from one generator with a fixed seed, so each run gets the
// same documents. The draws form a single sequence: adding or reordering a draw changes what comes
// after it, and B1 comes before B2.
std::vector<Doc> makeDocuments() {
    std::vector<Doc> docs;
    std::mt19937 rng(47);
    for (const Shape& s : kShapes) {
        const std::string biz = s.business;
        // Takes the document id from the data's own "id" field, so the key of a row and the id
        // inside its JSON cannot differ.
        const auto add = [&](const char* collection, const Json& data) {
            docs.push_back({collection, data["id"].get<std::string>(), biz, data});
        };
        // The prefix is repeated in the sale lines and in the stock batches below. The three have
        // to change together, or sales and batches would name products that were not seeded.
        tallyvo::bench::ProductShape products{
            .businessId = biz, .prefix = biz + "-p", .createdAt = DateTime::local(2024, 1, 1)};
        products.name = [](int i) { return "चामल " + std::to_string(i); };
        // Prices run from 50 to 89, above the fixed purchase price of 40.5.
        products.salesPrice = [](int i) { return 50.0 + i % 40; };
        products.purchasePrice = [](int) { return 40.5; };
        products.godownStock = [](int) { return 1000; };
        for (int i = 0; i < s.products; ++i) add("products", tallyvo::bench::makeProduct(products, i).toJson());
        const tallyvo::bench::CustomerShape customers{.businessId = biz, .createdAt = DateTime::local(2024, 12, 1)};
        for (int i = 0; i < s.customers; ++i)
            add("customers", tallyvo::bench::makeCustomer(rng, customers, i).toJson());
        tallyvo::bench::SaleShape sales{
            .businessId = biz, .salesmen = 10, .customers = s.customers};  // totals from the lines: a restore checks them
        sales.lines = {.products = s.products,
                       .productPrefix = biz + "-p",
                       .productName = [](int) { return "चामल"; },
                       .priceOffset = 0.5};
        // Cash is a draw from 0 to 999 capped at the sale's total, which mixes fully paid and
        // part-paid sales. With a total of 300, a draw of 750 gives 300 and a draw of 120 leaves
        // 180 owed.
        sales.cash = [](std::mt19937& r, int, double total) { return std::min(total, static_cast<double>(r() % 1000)); };
        for (int i = 0; i < s.sales; ++i) {
            // An offset of 0 to 364 days keeps each sale within 2025, so the December query in
            // timeFirstPages has sales to find.
            const DateTime when = DateTime::local(2025, 1, 1).addDays(static_cast<int>(rng() % 365));
            add("sales", tallyvo::bench::makeSale(rng, sales, i, when).toJson());
        }
        // Gives each product two batches from different purchases. With 500 products, i = 3 is
        // product 3 in purchase P1 and i = 503 is product 3 again in P251, so the ids "P1_B1-p3"
        // and "P251_B1-p3" stay distinct.
        for (int i = 0; i < s.products * 2; ++i) {
            const std::string product = biz + "-p" + std::to_string(i % s.products);
            const std::string purchase = "P" + std::to_string(i / 2);
            add("stock_batches", tallyvo::bench::stockBatchDoc(biz, purchase + "_" + product, product, purchase,
                                                               "2025-02-01T09:00:00.000", 100.0,
                                                               static_cast<double>(rng() % 100), 40.5));
        }
        const std::string paid = "2025-03-05T10:00:00.000";
        for (int i = 0; i < s.receipts / 10; ++i) {
            Json p = tallyvo::bench::supplierPaymentDoc(biz, i, biz + "-sup", 500.0 + static_cast<double>(rng() % 900),
                                                        paid);
            // These fields are added to the payment built above and must be set before `add`,
            // which stores the document as it stands.
            p["supplierName"] = "Wholesaler";
            p["paymentMode"] = "cash";
            p["createdAt"] = paid;
            add("supplier_payments", p);
        }
        // The receipts of a business are all booked to one customer, c1, which gives that customer
        // a long ledger while the others have none from here.
        for (int i = 0; i < s.receipts; ++i)
            add("receipts",
                tallyvo::bench::receiptDoc(biz, i, biz + "-c1", 100.0 + static_cast<double>(rng() % 900), paid, true));
    }
    return docs;
}

// Highest rise for each variant, kept for `main` to print after the benchmarks. `main` rebuilds
// the keys as "export" or "restore" plus " service" or " raw", so the names passed to measurePeak
// must keep that form.
std::map<std::string, double>& peaks() {
    static std::map<std::string, double> m;
    return m;
}
// Runs `work` and records the highest rise of resident memory it caused.
template <class F>
void measurePeak(const std::string& name, F work) {
    // A name measured several times keeps its largest rise, not the sum. The service restore calls
    // this twice in each round, once for the records and once for the figures, so its number is
    // the higher of the two stages.
    const double rise = tallyvo::bench::peakRiseMb(work);
    peaks()[name] = std::max(peaks()[name], rise);
}

struct Fixture : tallyvo::bench::BenchFixture {
    Fixture() : BenchFixture("backup") {
        // The order matters: seeding needs the tables, and ANALYZE must come after the rows
        // because it gathers the planner's statistics from what the tables hold at that moment.
        schema(raw);
        // The member pointers follow the order of the column names; `data` comes last and has no
        // pointer.
        seed(makeDocuments(), "id, business_id, data", &Doc::id, &Doc::businessId);
        exec("ANALYZE");
    }
    // Every collection of the backup, by business.
    static void schema(sqlite3* db) {
        // Static and given its connection, because the raw restore calls it on its own new
        // database. That way it fills the same tables and keeps up the same index as the seeded
        // one.
        for (const auto& c : backup::allCollections())
            tallyvo::bench::createTables(db, {c.key}, "business_id TEXT", "business", "business_id");
    }
    static void insert(sqlite3* db, const std::string& table, const std::string& id, const std::string& business,
                       const std::string& data) {
        // SQLite cannot bind a table name as a parameter, so the name is joined into the text and
        // the statement is prepared for each row. A row whose id is already there is replaced.
        sqlite3_stmt* ins =
            tallyvo::bench::prepare(db, "INSERT OR REPLACE INTO " + table + "(id, business_id, data) VALUES(?1, ?2, ?3)");
        tallyvo::bench::bind(ins, 1, id);
        tallyvo::bench::bind(ins, 2, business);
        tallyvo::bench::bind(ins, 3, data);
        if (sqlite3_step(ins) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_finalize(ins);
    }
    // One path serves the service export and both restores. Each restore benchmark writes the file
    // anew before its loop, so it can be run alone through a filter.
    QString serviceFile() const { return QString::fromStdString((folder / "service.json").string()); }
    std::string rawFile() const { return (folder / "raw.json").string(); }
};

// Built on the first call. The benchmarks call it before their timed loops, so seeding does not
// count in any of the timings.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Export_Service(benchmark::State& state) {
    auto& f = fixture();
    backup::ExportResult result;
    for (auto _ : state) {
        measurePeak("export service", [&] {
            // The target path is handed over as a callback. `result` lives outside the loop so
            // that the size of the last export can be reported as a counter afterwards.
            result = backup::exportBackup(*f.layer, "B1", DateTime::local(2026, 12, 15), [&] { return f.serviceFile(); });
        });
    }
    state.counters["MB"] = static_cast<double>(result.bytes) / 1e6;
}

// Reads the rows and writes each as a file entry with nlohmann's own dump.
void BM_Export_Raw(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        measurePeak("export raw", [&] {
            std::FILE* out = std::fopen(f.rawFile().c_str(), "wb");
            // The metadata entry comes first and without a trailing comma, which lets each
            // collection below begin with its own comma, whether or not it has rows.
            std::fputs("{\n  \"metadata\": {}", out);
            for (const auto& c : backup::allCollections()) {
                // Ordering by id gives the file a fixed order of entries from run to run.
                sqlite3_stmt* q = tallyvo::bench::prepare(
                    f.raw, std::string("SELECT id, data FROM ") + c.key + " WHERE business_id=?1 ORDER BY id");
                tallyvo::bench::bind(q, 1, "B1");
                std::fprintf(out, ",\n  \"%s\": {\n    \"documents\": [", c.key);
                bool first = true;
                while (sqlite3_step(q) == SQLITE_ROW) {
                    // The text pointer belongs to the statement and is valid only until the next
                    // step, so the row is parsed into a document of its own. Parsing is also what
                    // allows the id to be added before the dump.
                    Json doc = Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)));
                    doc["__docId__"] = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
                    const std::string text = doc.dump(2);
                    // The separator is written before an entry, not after it, so the last one has
                    // no trailing comma. Two documents come out as newline, A, comma, newline, B;
                    // an empty collection gives an empty array.
                    std::fputs(first ? "\n" : ",\n", out);
                    std::fwrite(text.data(), 1, text.size(), out);
                    first = false;
                }
                sqlite3_finalize(q);
                std::fputs("]\n  }", out);
            }
            std::fputs("\n}", out);
            std::fclose(out);
        });
    }
}

// Seconds each step of the restore took, over its runs.
std::map<std::string, double>& stepSeconds() {
    // Sums over the rounds, keyed by step name. The empty name collects time that belongs to no
    // named step, and `main` leaves it out when printing.
    static std::map<std::string, double> m;
    return m;
}

// The restored database's files and the backup they came from, in MB.
double& restoredMbValue() {
    static double v = 0;
    return v;
}
double restoredMb() { return restoredMbValue(); }
double& backupMbValue() {
    static double v = 0;
    return v;
}
double backupMb() { return backupMbValue(); }
// Adds up each regular file below the folder, so files the database keeps beside its main one are
// counted too. The result is in millions of bytes, the same unit as backupMbValue.
double folderMb(const fs::path& folder) {
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) bytes += e.file_size();
    return static_cast<double>(bytes) / 1e6;
}

// Where the restored database's pages go, largest first (SQLite's dbstat).
std::vector<std::pair<std::string, double>>& spaceByPart() {
    static std::vector<std::pair<std::string, double>> v;
    return v;
}
// Opens a second, read-only connection on the file and sums page sizes for each table and index.
// dbstat exists only where SQLite was built with it; elsewhere the prepare fails and the list
// stays empty.
void measureSpace(const std::string& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and that handle has to be
        // closed as well.
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, SUM(pgsize) FROM dbstat GROUP BY name ORDER BY 2 DESC", -1, &q,
                           nullptr) == SQLITE_OK)
        while (sqlite3_step(q) == SQLITE_ROW)
            spaceByPart().emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)),
                                       static_cast<double>(sqlite3_column_int64(q, 1)) / 1e6);
    sqlite3_finalize(q);
    sqlite3_close(db);
}

// What the restored firm's first pages took, opened once and then again
// (the second opening reads what the first left in memory).
std::vector<std::tuple<std::string, double, double>>& firstPages() {
    static std::vector<std::tuple<std::string, double, double>> pages;
    return pages;
}

// Runs each page's queries twice against the restored database. The pages share one service, so
// their order can influence the first-opening times: a later page may profit from what an earlier
// one loaded.
void timeFirstPages(tallyvo::DocumentDatabase& db) {
    using namespace tallyvo;
    bench::BenchSession session(kNewBusiness.businessId, kNewBusiness.ownerId, UserRole::owner, true);
    FirestoreService service(db, session);
    const auto ms = [](auto work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // December 2025 is the last month that holds seeded sales.
    SalesQuery month;
    month.startDate = DateTime::local(2025, 12, 1);
    month.endDate = DateTime::local(2026, 1, 1);
    // The restore changes the business of a document but keeps its id, so records of business N1
    // are still looked up under ids that begin with "B1".
    const std::string customer = "B1-c7";
    const std::vector<std::pair<std::string, std::function<void()>>> pages = {
        {"sales list (month: totals, first page)",
         [&] {
             getSalesTotals(service, month, std::nullopt);
             getSalesPage(service, month, std::nullopt, std::nullopt, 40);
         }},
        {"recent transactions (first page, totals)",
         [&] {
             FeedPages({FeedKind::sale, FeedKind::purchase, FeedKind::receipt, FeedKind::expense}).next(service, 40);
             getFeedTotals(service);
         }},
        {"customer list (balances)", [&] { service.getCustomerBalances(service.getCustomers()); }},
        {"one customer's balance", [&] { service.calculateCustomerBalance(customer); }},
        {"one customer's sales",
         [&] {
             SalesQuery q;
             q.customerId = customer;
             service.getSales(q);
         }},
        {"one salesman's sales (van stock days)",
         [&] {
             SalesQuery q;
             q.salesmanId = "s1";
             service.getSales(q);
         }},
        {"supplier payments (supplier ledger)",
         [&] {
             SupplierPaymentQuery q;
             q.supplierId = "B1-sup";
             service.getSupplierPayments(q);
         }},
    };
    for (const auto& [name, work] : pages) {
        // The first opening is timed in a statement of its own. C++ does not fix the order in
        // which arguments are evaluated, so two calls inside emplace_back could swap the first and
        // second times.
        const double first = ms(work);
        firstPages().emplace_back(name, first, ms(work));
    }
}

void BM_Restore_Service(benchmark::State& state) {
    auto& f = fixture();
    backup::exportBackup(*f.layer, "B1", DateTime::local(2026, 12, 15), [&] { return f.serviceFile(); });
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A numbered folder for each round, so that every restore starts on an empty database.
        // Creating that database happens while timing is paused.
        const fs::path target = f.folder / ("restored-" + std::to_string(round++));
        auto db = std::make_unique<tallyvo::SqliteDocumentDatabase>(target, "restored");
        state.ResumeTiming();
        backup::RestoreResult result;
        // As the page runs it: the check, the records, then every figure
        // worked out from them, each step timed.
        tallyvo::bench::BenchSession session(kNewBusiness.businessId, kNewBusiness.ownerId, tallyvo::UserRole::owner,
                                             true);
        tallyvo::FirestoreService service(*db, session);
        std::string step = "check";
        auto began = std::chrono::steady_clock::now();
        // Closes the running step and opens the next: the time since `began` is booked under the
        // old name, then `step` and `began` move on. So next("records") books the time of "check".
        const auto next = [&](const std::string& name) {
            const auto at = std::chrono::steady_clock::now();
            stepSeconds()[step] += std::chrono::duration<double>(at - began).count();
            step = name;
            began = at;
        };
        backup::Progress progress;
        // The same function serves as the callback, so steps announced by the restore and the
        // rebuild land in the same table as those named here.
        progress.stepStarted = next;
        measurePeak("restore service", [&] {
            // The plan from the check is passed on to restoreBackup by pointer, so it has to stay
            // alive until that call returns. Both calls must be given the same file and target.
            const auto plan = backup::checkBackup(*db, kNewBusiness, f.serviceFile());
            next("records");
            result = backup::restoreBackup(*db, kNewBusiness, f.serviceFile(), DateTime::local(2026, 12, 16), progress,
                                           &plan);
            // Books the last step of this stage; without it the time would be lost when `began` is
            // set again below.
            next("");
        });
        // The records as the file held them, before the figures worked out
        // from them join them.
        if (round == 1 && result.errors == 0) {
            // `round` was already raised when the folder was named, so 1 means the first round.
            // The comparison runs untimed, and here because the rebuild that follows adds its
            // figures to the records.
            state.PauseTiming();
            for (const auto& c : backup::allCollections()) {
                const auto original = f.layer->collection(c.key).where("businessId", "==", Json("B1")).get().docs();
                const auto restored =
                    db->collection(c.key).where("businessId", "==", Json(kNewBusiness.businessId)).get().docs();
                // Documents are compared by position, which relies on both queries returning them
                // in the same order; the id check below catches a shift. Once a difference is
                // found, the rest of the collection is skipped.
                bool same = original.size() == restored.size();
                for (std::size_t i = 0; same && i < original.size(); ++i) {
                    Json moved = original[i].data();
                    // The business id is the one field that is meant to change, so the original is
                    // moved to the new business before comparing.
                    moved["businessId"] = kNewBusiness.businessId;
                    // A sale the file holds without its owed figure is written with the one
                    // its posting set, and the status that follows it.
                    Json written = restored[i].data();
                    if (!moved.contains("owedAmount") && written.contains("owedAmount")) {
                        written.erase("owedAmount");
                        written["paymentStatus"] = moved.value("paymentStatus", Json());
                    }
                    same = original[i].id() == restored[i].id() && backup::sameValue(moved, written);
                }
                if (!same) state.SkipWithError((std::string("restored documents differ in ") + c.key).c_str());
            }
            // An error set above forbids resuming the timer, so the loop has to be left before
            // ResumeTiming.
            if (state.error_occurred()) break;
            state.ResumeTiming();
        }
        // Starts the step clock afresh, which keeps the comparison above out of the step times.
        began = std::chrono::steady_clock::now();
        measurePeak("restore service", [&] {
            backup::rebuildAfterRestore(service, result, progress);
            next("");
        });
        // Checks, measurements and clean-up are untimed. The timer is resumed at the end of the
        // round only so that the next round can pause it again.
        state.PauseTiming();
        if (result.errors != 0 || !result.takeOver) {
            state.SkipWithError(("restore reported errors: " + result.firstError).c_str());
            break;  // timing may not resume after an error
        }
        if (round == 1) {
            // Taken after the rebuild, so the size includes the figures worked out from the
            // records. The page queries run last, so anything they might write is not counted in
            // the sizes.
            backupMbValue() = static_cast<double>(fs::file_size(f.serviceFile().toStdString())) / 1e6;
            restoredMbValue() = folderMb(target);
            measureSpace(db->filePath().string());
            timeFirstPages(*db);
        }
        // Closes the database before its folder is deleted.
        db.reset();
        fs::remove_all(target);
        state.ResumeTiming();
    }
}

// Reads the file as a stream and inserts each entry as a row.
void BM_Restore_Raw(benchmark::State& state) {
    auto& f = fixture();
    // Reads the file written by the service, not the raw export's, so both restores work through
    // the same text.
    backup::exportBackup(*f.layer, "B1", DateTime::local(2026, 12, 15), [&] { return f.serviceFile(); });
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path target = f.folder / ("raw-restored-" + std::to_string(round++) + ".sqlite");
        sqlite3* db = tallyvo::bench::openRaw(target.string());
        Fixture::schema(db);
        state.ResumeTiming();
        measurePeak("restore raw", [&] {
            std::ifstream in(f.serviceFile().toStdString(), std::ios::binary);
            std::string collection;
            int pending = 0;
            tallyvo::bench::exec(db, "BEGIN");
            // The inserts happen inside this callback while the file is being parsed. Depth counts
            // the nesting: the root is 0, a collection's object 1, its "documents" array 2 and an
            // entry 3. Objects nested inside an entry end deeper and stay part of it.
            Json::parser_callback_t onValue = [&](int depth, Json::parse_event_t event, Json& parsed) {
                // A key at depth 1 names the collection, and it is reported before the entries
                // below it, so it is the table those entries go into.
                if (depth == 1 && event == Json::parse_event_t::key) collection = parsed.get<std::string>();
                if (depth == 3 && event == Json::parse_event_t::object_end) {
                    // The id travels inside the entry in the file. It becomes the row's key and is
                    // taken out of the stored JSON.
                    const std::string id = parsed.value("__docId__", std::string());
                    parsed.erase("__docId__");
                    parsed["businessId"] = kNewBusiness.businessId;
                    Fixture::insert(db, collection, id, kNewBusiness.businessId, parsed.dump());
                    // Commits after every 500 rows. With 1,200 rows there are two commits here,
                    // and the one after the parse writes the remaining 200.
                    if (++pending == kBatch) {
                        tallyvo::bench::exec(db, "COMMIT");
                        tallyvo::bench::exec(db, "BEGIN");
                        pending = 0;
                    }
                    // Returning false drops the entry from the result once it is stored, so the
                    // parsed document does not grow with the number of rows. `rest` ends up with
                    // little more than the outer structure.
                    return false;
                }
                return true;
            };
            const Json rest = Json::parse(in, onValue);
            (void)rest;
            // Closes the transaction that is still open, which is empty when the row count is an
            // exact multiple of the batch size.
            tallyvo::bench::exec(db, "COMMIT");
        });
        state.PauseTiming();
        sqlite3_close(db);
        fs::remove(target);
        state.ResumeTiming();
    }
}

// Two fixed iterations for each variant, as one round already handles the whole business. The step
// sums printed at the end cover both rounds.
BENCHMARK(BM_Export_Service)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Export_Raw)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Restore_Service)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Restore_Raw)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    // As the program's own `main` does: both sides run under its allocator.
    tallyvo::tuneAllocator();
    // The names in each pair have to match the registered benchmark functions, service first and
    // raw second.
    tallyvo::bench::RatioReporter reporter("service / raw", 3.0,
                                           {{"Export", "BM_Export_Service", "BM_Export_Raw"},
                                            {"Restore", "BM_Restore_Service", "BM_Restore_Raw"}});
    // Fills the tables that the printing below reads, so it has to run first. Its result becomes
    // the exit code after the figures are printed.
    const int rc = tallyvo::bench::runBenchmarks(argc, argv, reporter);
    std::printf("\npeak rise of resident memory in each run (MB)\n");
    for (const auto& [name, mb] : peaks()) std::printf("  %-16s %.1f\n", name.c_str(), mb);
    std::printf("\nthe service's restore by step (s, over its runs)\n");
    // The map is sorted by name, so steps are printed alphabetically, not in the order they ran.
    for (const auto& [name, seconds] : stepSeconds())
        if (!name.empty()) std::printf("  %-44s %8.1f\n", name.c_str(), seconds);
    std::printf("  database file after the first restore: %.1f MB for a backup of %.1f MB\n", restoredMb(), backupMb());
    std::printf("  of it (MB): the largest parts\n");
    // measureSpace stored the parts largest first, so the first twelve are the largest.
    for (std::size_t i = 0; i < spaceByPart().size() && i < 12; ++i)
        std::printf("    %-40s %8.1f\n", spaceByPart()[i].first.c_str(), spaceByPart()[i].second);
    std::printf("\nthe restored firm's first pages (ms): first opening, second\n");
    for (const auto& [name, first, second] : firstPages())
        std::printf("  %-42s %8.1f %8.1f\n", name.c_str(), first, second);
    for (const char* kind : {"export", "restore"}) {
        // Looking up a missing name adds it with 0. When a filter left out the raw variant, `r` is
        // therefore 0 and the ratio is not printed.
        const double s = peaks()[std::string(kind) + " service"], r = peaks()[std::string(kind) + " raw"];
        if (r > 0) std::printf("  %-16s %.2f (service / raw)\n", kind, s / r);
    }
    return rc;
}
