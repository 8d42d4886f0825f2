// The product catalogue's heavy paths against hand-written SQLite doing the
// same reads and writes (rows stored as JSON text, parsed back), in one run:
// - the list: the store's load (device copy, cloud, device copy written
//   back) and a search, over 5,000 products;
// - one product's stock ledger among 50,000 movements (sale lines, purchase
//   lines, stock adjustments and sales-return lines);
// - an import of 10,000 CSV rows, one product written at a time, and as the
//   import screen writes them, 200 to a write (raw: 200 to a transaction).
// A second business holds as many records, which must not count. Prints the
// service/raw ratio of each pair at the end.

#include <benchmark/benchmark.h>

#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "models/stock_adjustment_model.h"
#include "platform/database/sqlite_document_db.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/product_service.h"
#include "services/session.h"
#include "utils/product_import.h"
#include "utils/product_ledger.h"

namespace {

using tallyvo::DateTime;
using tallyvo::Json;
using tallyvo::bench::Doc;

// These counts are per business, since makeDocuments runs its loops once for each one. At full
// size the last four seeded kinds make up one business's movements: 35,000 + 10,000 + 3,000 +
// 2,000 = 50,000. kProducts is also the divisor in productId, so it must stay above zero.
const int kProducts = tallyvo::bench::scaled(5'000);
const int kSales = tallyvo::bench::scaled(35'000);
const int kPurchases = tallyvo::bench::scaled(10'000);
const int kAdjustments = tallyvo::bench::scaled(3'000);
const int kReturns = tallyvo::bench::scaled(2'000);
const int kImportRows = tallyvo::bench::scaled(10'000);
const char* const kWords[] = {"Rice", "Oil", "Sugar", "Soap", "Tea", "Salt", "Dal", "Ghee", "Atta", "Biscuit"};

DateTime dayAt(std::mt19937& rng) { return tallyvo::bench::someMoment(rng, DateTime::local(2024, 1, 1), 700); }

// The modulo lets callers pass a raw random draw and still name a product that was seeded: with
// 5,000 products, 12,003 becomes p2003. The "-p" must stay the same as the prefix given to
// ProductShape, or the movements would point at no product.
std::string productId(const std::string& biz, unsigned n) { return biz + "-p" + std::to_string(n % kProducts); }

// Builds the records of both businesses from one generator with a fixed seed, so two runs at the
// same size hold the same data. The draws follow one another through the whole function: adding or
// moving one changes the records made after it, and with them the counters.
std::vector<Doc> makeDocuments() {
    std::vector<Doc> docs;
    std::mt19937 rng(2025);
    for (const char* b : tallyvo::bench::kBusinesses) {
        const std::string biz = b;
        // Named and priced at random, each also sold by the box and the carton.
        tallyvo::bench::ProductShape products{
            .businessId = biz, .prefix = biz + "-p", .createdAt = DateTime::local(2024, 1, 1)};
        // The index at the end keeps names distinct inside a business, as in "Oil 17", though only
        // ten words are drawn from. The callbacks hold rng by reference, so they draw from the
        // same sequence as the movements below.
        products.name = [&](int i) { return std::string(kWords[rng() % 10]) + " " + std::to_string(i); };
        products.category = [&](int) { return kWords[rng() % 10]; };
        products.purchasePrice = [&](int) { return 50 + rng() % 100; };
        products.godownStock = [&](int) { return rng() % 1000; };
        for (int i = 0; i < kProducts; ++i) {
            tallyvo::ProductModel p = tallyvo::bench::makeProduct(products, i);
            // Set after makeProduct because it builds on the drawn purchase price. A purchase
            // price of 50 gives 60 a piece, 660 a box (eleven pieces' price for twelve) and 6,000
            // a carton (a hundred pieces' price for 120).
            p.salesPrice = p.purchasePrice + 10;
            // The raw ledger starts its running balance from openingStock, so the field needs a
            // real figure here.
            p.openingStock = p.godownStock;
            p.sellingUnits = {{"box", 12, p.salesPrice * 11}, {"carton", 120, p.salesPrice * 100}};
            docs.push_back({"products", p.id, biz, p.toJson()});
        }
        for (int i = 0; i < kSales; ++i) {
            tallyvo::SalesModel s;
            s.id = biz + "-sale-" + std::to_string(i);
            s.businessId = biz;
            s.invoiceNumber = "INV-" + std::to_string(i);
            s.customerName = "Shop " + std::to_string(rng() % 500);
            s.saleDate = dayAt(rng);
            tallyvo::SalesLineItem l;
            // One product in 50 is p0, so its ledger has some 1,000 rows.
            l.productId = rng() % 50 == 0 ? productId(biz, 0) : productId(biz, rng());
            l.quantity = 1 + rng() % 5;
            l.unitPrice = 120;
            l.sellingUnit = "box";
            l.conversionFactor = 12;
            // Stock moves in pieces, not boxes: a line of 3 boxes takes 36. The raw ledger
            // subtracts this field as it stands, so it must agree with quantity times
            // conversionFactor.
            l.baseQuantity = l.quantity * 12;
            s.lineItems = {l};
            s.createdAt = s.saleDate;
            s.updatedAt = s.saleDate;
            // The last value fills the table's date column. ISO text sorts in time order, which is
            // what lets rows() order by it.
            docs.push_back({"sales", s.id, biz, s.toJson(), s.saleDate.toIso()});
        }
        for (int i = 0; i < kPurchases; ++i) {
            tallyvo::PurchaseModel p;
            p.id = biz + "-pur-" + std::to_string(i);
            p.businessId = biz;
            p.supplierName = "Mill " + std::to_string(rng() % 50);
            p.date = dayAt(rng);
            p.createdAt = p.date;
            // Purchases are counted in pieces, 10 to 109 a line, with no conversion factor. The
            // cast is required, because a braced initializer refuses an implicit conversion from
            // the generator's unsigned integer to double.
            p.items = {{.productId = rng() % 50 == 0 ? productId(biz, 0) : productId(biz, rng()),
                        .quantity = static_cast<double>(10 + rng() % 100), .purchasePrice = 50}};
            docs.push_back({"purchases", p.id, biz, p.toJson(), p.date.toIso()});
        }
        for (int i = 0; i < kAdjustments; ++i) {
            tallyvo::StockAdjustmentModel a;
            a.id = biz + "-adj-" + std::to_string(i);
            a.businessId = biz;
            a.productId = rng() % 50 == 0 ? productId(biz, 0) : productId(biz, rng());
            // Each adjustment is worth newStock - oldStock = -5 pieces. The approved status
            // matters too: the raw ledger passes over a row with another status.
            a.oldStock = 40;
            a.newStock = 35;
            a.status = tallyvo::AdjustmentStatus::approved;
            a.updatedAt = dayAt(rng);
            docs.push_back({"stock_adjustments", a.id, biz, a.toJson(), a.updatedAt.toIso()});
        }
        for (int i = 0; i < kReturns; ++i) {
            tallyvo::SalesReturnModel r;
            r.id = biz + "-ret-" + std::to_string(i);
            r.businessId = biz;
            r.returnNumber = "RET-" + std::to_string(i);
            r.customerName = "Shop 1";
            r.returnDate = dayAt(rng);
            r.createdAt = r.returnDate;
            // One box comes back on each return, so the ledger gains 12 pieces. The raw side
            // multiplies by a fixed 12 and relies on this factor.
            r.lineItems = {{.productId = rng() % 50 == 0 ? productId(biz, 0) : productId(biz, rng()), .quantity = 1,
                            .conversionFactor = 12, .sellingUnit = "box"}};
            docs.push_back({"sales_returns", r.id, biz, r.toJson(), r.returnDate.toIso()});
        }
    }
    return docs;
}

// Makes the CSV that both importers read. The column order is fixed by position in importRaw,
// cells carry no quotes or inner commas because importRaw splits on bare commas, and each row ends
// in a newline because importRaw looks for one to find the row's end.
std::string importText() {
    std::string text = "name,name_nepali,category,unit,purchase_price,sales_price,godown_stock,van_stock,"
                       "reorder_level,is_active,description,selling_units\n";
    // Stock repeats in a cycle of 90, so row 95 is "Item 95" with a stock of 5.
    for (int i = 0; i < kImportRows; ++i)
        text += "Item " + std::to_string(i) + ",सामान,Grains,bag,1800,2100," + std::to_string(i % 90) +
                ",0,10,true,Imported,bora:2:4000;half_bora:1:2100\n";
    return text;
}

// Holds the database both sides work on, the product store over it, and the CSV text, which is
// built once so that making it is never timed. Being a member of the derived struct, store is
// destroyed before the base's service and device that it was given.
struct Fixture : tallyvo::bench::BenchFixture {
    std::unique_ptr<tallyvo::ProductService> store;
    std::string csv = importText();

    // The order counts: the device must be open before the store is given it, and the tables must
    // exist before they are seeded.
    Fixture() : BenchFixture("products") {
        openDevice();
        store = std::make_unique<tallyvo::ProductService>(*service, *device);
        // With FULL, SQLite syncs to disk at each commit. That is the main cost of importing one
        // row to a transaction, and what 200 to a transaction saves.
        exec("PRAGMA synchronous=FULL");
        // The last two tables get no seeded rows. BM_ListLoad_Raw keeps its device copy in
        // device_products, and importRaw writes to imported, away from the products table that the
        // list reads.
        createTables(
            {"products", "sales", "purchases", "stock_adjustments", "sales_returns", "device_products", "imported"},
            "business_id TEXT, date TEXT", "business_date", "business_id, date");
        // The member pointers must follow the order of the column names, with data last and
        // without a pointer of its own.
        seed(makeDocuments(), "id, business_id, date, data", &Doc::id, &Doc::businessId, &Doc::date);
        // Run after seeding, so that SQLite's planner statistics describe the filled tables and
        // not empty ones.
        exec("ANALYZE");
    }
    // Every row of the business, parsed.
    std::vector<Json> rows(const char* table, bool newestFirst = false) {
        // The table name is joined into the text because SQLite cannot bind an identifier; callers
        // here pass literals. The index on business_id and date serves both the filter and the
        // newest-first order.
        sqlite3_stmt* s = prepare(std::string("SELECT data FROM ") + table + " WHERE business_id=?1" +
                                  (newestFirst ? " ORDER BY date DESC" : ""));
        bind(s, 1, "B1");
        std::vector<Json> out;
        while (sqlite3_step(s) == SQLITE_ROW) out.push_back(Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
        sqlite3_finalize(s);
        return out;
    }
};

// The static is built at the first call and shared by the benchmarks after it. Each benchmark
// calls this before its timing loop, so seeding is not measured, but rows written by one benchmark
// are still there for the next.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Folds ASCII letters only and leaves other bytes alone, so UTF-8 text such as the Nepali names is
// not broken: "Oil 17" becomes "oil 17".
std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// ---- List load and search ----------------------------------------------------------------

void BM_ListLoad_Service(benchmark::State& state) {
    auto& f = fixture();
    f.store->loadProducts();  // the device copy exists, as after the first opening
    std::size_t found = 0;
    for (auto _ : state) {
        f.store->loadProducts();
        found = f.store->searchProducts("oil")->size();
    }
    // Reported on both sides so that a reader can check that they found the same number of
    // products.
    state.counters["found"] = static_cast<double>(found);
}

void BM_ListLoad_Raw(benchmark::State& state) {
    auto& f = fixture();
    std::size_t found = 0;
    for (auto _ : state) {
        // The device copy, then the cloud's list, written back to the device.
        std::vector<Json> cached;
        // No business filter is needed, as this table receives B1's products only. The first pass
        // finds it empty; later passes read what the pass before wrote.
        sqlite3_stmt* d = f.prepare("SELECT data FROM device_products");
        while (sqlite3_step(d) == SQLITE_ROW) cached.push_back(Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(d, 0))));
        sqlite3_finalize(d);
        std::vector<Json> list = f.rows("products");
        // The name lives inside the JSON text and not in a column, so the sort is done in memory
        // on the folded names.
        std::sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
            return lower(a["name"].get<std::string>()) < lower(b["name"].get<std::string>());
        });
        // One transaction for the whole list means one sync at the commit instead of one for each
        // product.
        f.exec("BEGIN");
        sqlite3_stmt* put = f.prepare("INSERT OR REPLACE INTO device_products(id, business_id, date, data) VALUES(?1, ?2, '', ?3)");
        for (const Json& p : list) {
            Fixture::bind(put, 1, p["id"].get<std::string>());
            Fixture::bind(put, 2, "B1");
            Fixture::bind(put, 3, p.dump());
            if (sqlite3_step(put) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(f.raw));
            // A statement that has been stepped must be reset before it can be bound again; SQLite
            // refuses the next bind otherwise.
            sqlite3_reset(put);
        }
        sqlite3_finalize(put);
        f.exec("COMMIT");
        // Cleared each pass, so the counter holds one search's result. The `||` counts a product
        // once even when both fields match. With one word in ten being "Oil" in each field, about
        // 19 in 100 products match, some 950 of 5,000.
        found = 0;
        for (const Json& p : list)
            if (lower(p["name"].get<std::string>()).find("oil") != std::string::npos ||
                lower(p["category"].get<std::string>()).find("oil") != std::string::npos)
                ++found;
        // Nothing else uses the cached rows, so this keeps the compiler from treating the read as
        // unneeded.
        benchmark::DoNotOptimize(cached.size());
    }
    state.counters["found"] = static_cast<double>(found);
}

// ---- One product's ledger ---------------------------------------------------------------

void BM_Ledger_Service(benchmark::State& state) {
    auto& f = fixture();
    std::size_t rows = 0;
    for (auto _ : state) {
        // The four movement lists are read whole for the business, and the ledger of the one
        // product is then built from them in memory. The raw side works the same way, because the
        // product id sits inside the JSON lines.
        const auto product = f.service->getProductById("B1-p0");
        const auto ledger = tallyvo::product_ledger::buildLedger(*product, f.service->getSales(),
                                                                 f.service->getPurchases(),
                                                                 f.service->getStockAdjustments(),
                                                                 f.service->getSalesReturns());
        rows = ledger.entries.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_Ledger_Raw(benchmark::State& state) {
    auto& f = fixture();
    std::size_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* one = f.prepare("SELECT data FROM products WHERE id='B1-p0'");
        Json product;
        if (sqlite3_step(one) == SQLITE_ROW) product = Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(one, 0)));
        sqlite3_finalize(one);
        // Movements become signed piece counts: sales go out as minus, purchases and returns come
        // in as plus, and an adjustment counts as new stock less old.
        std::vector<std::pair<std::string, long long>> moves;  // date, signed quantity
        const std::string id = product["id"].get<std::string>();
        for (const Json& s : f.rows("sales", true))
            for (const Json& l : s["lineItems"])
                if (l["productId"] == id) moves.emplace_back(s["saleDate"].get<std::string>(), -l["baseQuantity"].get<long long>());
        for (const Json& p : f.rows("purchases", true))
            for (const Json& l : p["items"])
                if (l["productId"] == id) moves.emplace_back(p["date"].get<std::string>(), l["quantity"].get<long long>());
        for (const Json& a : f.rows("stock_adjustments", true))
            if (a["productId"] == id && a["status"] == "approved")
                moves.emplace_back(a["updatedAt"].get<std::string>(), a["newStock"].get<long long>() - a["oldStock"].get<long long>());
        for (const Json& r : f.rows("sales_returns", true))
            for (const Json& l : r["lineItems"])
                if (l["productId"] == id) moves.emplace_back(r["returnDate"].get<std::string>(), 12 * l["quantity"].get<long long>());
        // Pairs compare by date and then by quantity, so at the same moment an outgoing movement
        // comes before an incoming one.
        std::stable_sort(moves.begin(), moves.end());
        long long balance = product["openingStock"].get<long long>();
        // The right-hand assignment runs first: the balance takes in the movement, then the
        // movement is overwritten with that balance. From an opening 500, movements of -36 and +40
        // become 464 and 504.
        for (auto& m : moves) m.second = balance += m.second;
        // The extra one stands for the opening balance, which is not among the movements.
        rows = moves.size() + 1;
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// ---- Import ----------------------------------------------------------------------------

void BM_Import_Service(benchmark::State& state) {
    auto& f = fixture();
    std::size_t written = 0;
    // The round goes into the ids, as in "imp-0-17" and then "imp-1-17", so a second pass adds new
    // products instead of meeting the first pass's ids.
    int round = 0;
    for (auto _ : state) {
        // Reading the CSV is part of the timed work, as splitting it by hand is on the raw side.
        const auto preview = tallyvo::product_import::readImport(f.csv);
        const DateTime now = DateTime::local(2025, 6, 1);
        int n = 0;
        for (const auto& row : preview.rows)
            f.service->createProduct(tallyvo::product_import::productFromRow(
                row, "imp-" + std::to_string(round) + "-" + std::to_string(n++), now));
        written = preview.rows.size();
        ++round;
    }
    state.counters["rows"] = static_cast<double>(written);
}

// The import as the screen runs it: 200 products to a write.
void BM_ImportBatched_Service(benchmark::State& state) {
    auto& f = fixture();
    std::size_t written = 0;
    int round = 0;
    for (auto _ : state) {
        const auto preview = tallyvo::product_import::readImport(f.csv);
        const DateTime now = DateTime::local(2025, 6, 1);
        std::vector<tallyvo::ProductModel> run;
        written = 0;
        // Sends the gathered products as one write, counts those that came back with an empty
        // refusal, and empties the run for the next 200.
        const auto write = [&] {
            for (const auto& refusal : f.service->createProducts(run)) written += refusal.empty() ? 1 : 0;
            run.clear();
        };
        int n = 0;
        for (const auto& row : preview.rows) {
            // The "imb-" prefix keeps these ids apart from the "imp-" ones that BM_Import_Service
            // leaves in the same database.
            run.push_back(tallyvo::product_import::productFromRow(
                row, "imb-" + std::to_string(round) + "-" + std::to_string(n++), now));
            if (run.size() == 200) write();
        }
        // Writes what is left over: with 250 rows, the last 50. When the count divides by 200, as
        // 10,000 does, the run is already empty here.
        write();
        ++round;
    }
    state.counters["rows"] = static_cast<double>(written);
}

// Split the text by hand and write each row as its own document; `perCommit`
// rows to a transaction (1: each its own).
std::size_t importRaw(Fixture& f, int round, int perCommit) {
    {
        sqlite3_stmt* put = f.prepare("INSERT OR REPLACE INTO imported(id, business_id, date, data) VALUES(?1, 'B1', '', ?2)");
        // Skips the header line.
        std::size_t start = f.csv.find('\n') + 1;
        int n = 0;
        while (start < f.csv.size()) {
            const std::size_t end = f.csv.find('\n', start);
            std::vector<std::string> cells;
            std::size_t c = start;
            for (;;) {
                // The search does not stop at the row's end, so a comma beyond `end` belongs to
                // the next row and means that this is the last cell. In the final row no comma is
                // found at all, hence the test for npos.
                const std::size_t comma = f.csv.find(',', c);
                if (comma == std::string::npos || comma > end) {
                    cells.push_back(f.csv.substr(c, end - c));
                    break;
                }
                cells.push_back(f.csv.substr(c, comma - c));
                c = comma + 1;
            }
            // Cells are taken by their place in importText's header. Cell 6, the godown stock,
            // also serves as the opening stock. The selling units are written out as constants,
            // because cell 11 is the same text in each row.
            const Json doc = {{"id", "imp-" + std::to_string(round) + "-" + std::to_string(n)}, {"businessId", "B1"},
                              {"name", cells[0]}, {"nameNepali", cells[1]}, {"description", cells[10]},
                              {"category", cells[2]}, {"unit", cells[3]}, {"purchasePrice", std::stod(cells[4])},
                              {"salesPrice", std::stod(cells[5])}, {"godownStock", std::stoll(cells[6])},
                              {"vanStock", std::stoll(cells[7])}, {"openingStock", std::stoll(cells[6])},
                              {"reorderLevel", std::stoll(cells[8])}, {"isActive", cells[9] == "true"},
                              {"sellingUnits", Json::array({{{"name", "bora"}, {"factor", 2.0}, {"pricePerUnit", 4000.0}},
                                                            {{"name", "half_bora"}, {"factor", 1.0}, {"pricePerUnit", 2100.0}}})},
                              {"createdAt", "2025-06-01T00:00:00.000"}, {"updatedAt", "2025-06-01T00:00:00.000"}};
            // At 200 to a transaction, row 0 opens one, the commit comes once n reaches 200, and
            // row 200 opens the next. At 1 no BEGIN is sent, so SQLite commits each insert by
            // itself.
            if (perCommit > 1 && n % perCommit == 0) sqlite3_exec(f.raw, "BEGIN", nullptr, nullptr, nullptr);
            // Both raw imports count rounds from 0 and share one table. Without the suffix, the
            // batched run would replace the single run's rows instead of adding its own.
            Fixture::bind(put, 1, doc["id"].get<std::string>() + (perCommit > 1 ? "-b" : ""));
            Fixture::bind(put, 2, doc.dump());
            if (sqlite3_step(put) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(f.raw));
            sqlite3_reset(put);
            ++n;
            if (perCommit > 1 && n % perCommit == 0) sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);
            start = end + 1;
        }
        // Commits a last, partly filled transaction: 250 rows leave 50 in it. With 10,000 rows the
        // loop has already committed the last one.
        if (perCommit > 1 && n % perCommit != 0) sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(put);
        return static_cast<std::size_t>(n);
    }
}

void BM_Import_Raw(benchmark::State& state) {
    auto& f = fixture();
    std::size_t written = 0;
    int round = 0;
    for (auto _ : state) written = importRaw(f, round++, 1);
    state.counters["rows"] = static_cast<double>(written);
}

void BM_ImportBatched_Raw(benchmark::State& state) {
    auto& f = fixture();
    std::size_t written = 0;
    int round = 0;
    for (auto _ : state) written = importRaw(f, round++, 200);
    state.counters["rows"] = static_cast<double>(written);
}

// Benchmarks run in the order registered here by default. The imports come last, so the products
// they add through the service are not yet in the database while the list is timed.
BENCHMARK(BM_ListLoad_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLoad_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ledger_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ledger_Raw)->Unit(benchmark::kMillisecond);
// A fixed count, because each pass leaves another 10,000 rows behind; a count chosen by the
// library would let the tables grow by an unknown amount.
BENCHMARK(BM_Import_Service)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Import_Raw)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportBatched_Service)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportBatched_Raw)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    // The ledger's own target is 2.0.
    tallyvo::bench::RatioReporter reporter("service / raw", 3.0,
                                           {{"ListLoad", "BM_ListLoad_Service", "BM_ListLoad_Raw"},
                                            {"Ledger(2.0)", "BM_Ledger_Service", "BM_Ledger_Raw"},
                                            {"Import", "BM_Import_Service", "BM_Import_Raw"}});
    // The reporter finds its pairs by name, so renaming a benchmark function means changing its
    // name in the list above too.
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
