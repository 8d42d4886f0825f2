// The godown page and a van return, through the data services, against
// hand-written SQLite reading (and writing) the same rows in one run:
// - the godown page's load and filters over 5,000 products of the business
//   (another 1,000 of a second business lie beside them);
// - a return for a salesman with 15,000 sales and 1,000 van transactions:
//   his holding for the return page, then the posting, which derives the
//   holding again inside its transaction.
// Prints the service/raw ratio of each at the end.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "models/product_model.h"
#include "models/sales_model.h"
#include "models/van_transaction_model.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/inventory/godown_rules.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/product_service.h"
#include "services/van_service.h"
#include "services/van_stock.h"
#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"

namespace {

using tallyvo::DateTime;
using tallyvo::Json;
using tallyvo::ProductModel;
using tallyvo::SalesModel;
using tallyvo::VanTransactionItem;
using tallyvo::VanTransactionModel;
using tallyvo::bench::Doc;
namespace gr = tallyvo::godown_rules;

const int kProducts = tallyvo::bench::scaled(5'000);
const int kOtherBusiness = tallyvo::bench::scaled(1'000);
const int kSales = tallyvo::bench::scaled(15'000);
const int kVanTransactions = tallyvo::bench::scaled(1'000);
// Must not exceed the scaled kProducts: loadings and sales name B1-p0 to B1-p49, and the raw
// return throws when it finds no row for its product.
constexpr int kVanProducts = 50;
const char* const kCategories[] = {"Beverages", "Achar", "Grains", "Snacks", "Oil"};

// The page's usual views: everything by name, one category by value, a
// search, the low ones by stock.
std::vector<gr::GodownFilter> filters() {
    gr::GodownFilter all;
    gr::GodownFilter beverages;
    beverages.category = "Beverages";
    beverages.sort = "value";
    gr::GodownFilter search;
    search.search = "12";
    gr::GodownFilter low;
    low.state = "Low";
    low.sort = "stockAsc";
    return {all, beverages, search, low};
}

// Both godown benchmarks call this, so the filtering costs the same on either side and the ratio
// differs only by the load. The result adds up the four views: a product shown in two of them
// counts twice.
std::size_t viewAll(const std::vector<ProductModel>& products) {
    std::size_t shown = 0;
    for (const auto& f : filters()) {
        const auto list = gr::filterGodown(products, f);
        benchmark::DoNotOptimize(gr::stockValue(list));
        shown += list.size();
    }
    benchmark::DoNotOptimize(gr::summarize(products));
    return shown;
}

Doc productOf(const std::string& business, int i) {
    tallyvo::bench::ProductShape shape{
        .businessId = business, .prefix = business + "-p", .createdAt = DateTime::local(2025, 1, 1)};
    shape.category = [](int n) { return kCategories[n % 5]; };
    shape.purchasePrice = [](int n) { return 50 + n % 200; };
    shape.salesPrice = [](int n) { return (50 + n % 200) * 1.2; };
    // The van products start with 1,000; the others run from -3 to 36, so the low-stock view meets
    // negative, zero and small stocks. Product 50 gets 50 % 40 - 3 = 7, product 80 gets -3.
    shape.godownStock = [](int n) { return n < kVanProducts ? 1'000 : n % 40 - 3; };
    // High enough that the product's own van stock never stops a return. At full size 1,000
    // loadings of three items of 100 spread 6,000 units over each van product, far below 100,000.
    shape.vanStock = [](int n) { return n < kVanProducts ? 100'000 : 0; };
    ProductModel p = tallyvo::bench::makeProduct(shape, i);
    p.nameNepali = "सामान " + std::to_string(i);
    p.unit = "box";
    p.sellingUnits = {{"carton", 12, p.salesPrice * 12}};
    return {"products", p.id, business, p.toJson()};
}

// Loadings of s1 (one in ten another salesman's), an hour apart.
Doc loadingOf(int i) {
    VanTransactionModel t;
    t.id = "vt" + std::to_string(i);
    t.businessId = "B1";
    t.type = tallyvo::VanTransactionType::loading;
    // Loadings 0, 10, 20 and so on go to s2, 100 of 1,000. They lie in the same table, and the
    // query by salesman has to pass them over.
    t.salesmanId = i % 10 == 0 ? "s2" : "s1";
    t.salesmanName = "Hari";
    // The cast comes first so that the whole product is computed in 64 bits: i = 1 already gives
    // 3,600,000,000 microseconds, more than a 32-bit int holds.
    t.transactionDate = DateTime::local(2024, 1, 1).addMicros(std::int64_t{i} * 3600 * DateTime::kMicrosPerSecond);
    t.createdAt = t.transactionDate;
    // Three neighbouring products, wrapping at the end: loading 16 takes 48, 49 and then 50 % 50 =
    // 0. One loading never names a product twice.
    for (int k = 0; k < 3; ++k)
        t.items.push_back({"B1-p" + std::to_string((i * 3 + k) % kVanProducts), "Product", "", 100});
    t.createdBy = "k1";
    return {"van_transactions", t.id, "B1", t.toJson(), t.transactionDate.toIso(), t.salesmanId};
}

// Sales of s1 half an hour apart, two van products each.
Doc saleOf(int i) {
    SalesModel s;
    s.id = "sale" + std::to_string(i);
    s.businessId = "B1";
    s.invoiceNumber = "INV-" + std::to_string(i);
    s.salesmanId = "s1";
    s.salesmanName = "Hari";
    s.customerId = "c" + std::to_string(i % 300);
    s.customerName = "Customer " + std::to_string(i % 300);
    s.saleDate = DateTime::local(2024, 1, 1).addMicros(std::int64_t{i} * 1800 * DateTime::kMicrosPerSecond);
    for (int k = 0; k < 2; ++k)
        s.lineItems.push_back({.productId = "B1-p" + std::to_string((i * 2 + k) % kVanProducts),
                               .productName = "Product",
                               .quantity = 1,
                               .unitPrice = 120,
                               .baseQuantity = 1});
    // Two lines of one unit at 120, paid in full in cash. These totals are written by hand and
    // must follow the lines if those change.
    s.totalAmount = 240;
    s.cashReceived = 240;
    s.createdAt = s.updatedAt = s.saleDate;
    return {"sales", s.id, "B1", s.toJson(), s.saleDate.toIso(), s.salesmanId};
}

// The order of the members matters: `vans` is built on `*store`, and members are destroyed in
// reverse, so the van service goes before the product service it was given, and both go before the
// base's service and device.
struct Fixture : tallyvo::bench::BenchFixture {
    std::unique_ptr<tallyvo::ProductService> store;
    std::unique_ptr<tallyvo::VanService> vans;
    // Kept here and not in the benchmark, so that the ids go on counting if the benchmark function
    // runs more than once on the shared fixture.
    int returns = 0;

    Fixture() : BenchFixture("godown") {
        openDevice();
        store = std::make_unique<tallyvo::ProductService>(*service, *device);
        vans = std::make_unique<tallyvo::VanService>(*service, *store);
        createTables({"products"}, "business_id TEXT", "business", "business_id");
        createTables({"van_transactions", "sales"}, "business_id TEXT, salesman_id TEXT, at TEXT", "salesman",
                     "business_id, salesman_id, at");

        std::vector<Doc> products, moves;
        for (int i = 0; i < kProducts; ++i) products.push_back(productOf("B1", i));
        for (int i = 0; i < kOtherBusiness; ++i) products.push_back(productOf("B2", i));
        for (int i = 0; i < kVanTransactions; ++i) moves.push_back(loadingOf(i));
        for (int i = 0; i < kSales; ++i) moves.push_back(saleOf(i));
        seed(products, "id, business_id, data", &Doc::id, &Doc::businessId);
        // Loadings and sales share one list because their tables have the same columns; each Doc
        // names its own collection.
        seed(moves, "id, business_id, salesman_id, at, data", &Doc::id, &Doc::businessId, &Doc::salesmanId, &Doc::date);
        exec("ANALYZE");
        // Van goods go only to an active salesman of the business.
        for (const char* id : {"s1", "s2"})
            layer->collection("users").doc(id).set(
                tallyvo::Json{{"id", id}, {"businessId", "B1"}, {"name", "Hari"}, {"role", "salesman"}, {"isActive", true}});
        // Comes after the seeding, so that the product service loads the full set of products.
        store->loadProducts();
    }
    // For statements that return no rows. Anything but SQLITE_DONE throws with the connection's
    // message; after success the reset makes the statement ready for its next bind.
    void step(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(raw));
        sqlite3_reset(s);
    }
};

// One fixture serves the four benchmarks, so the returns posted in one iteration stay in the
// history that later ones read.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// The pointer is valid only until the statement is stepped, reset or finalized; callers parse it
// before doing any of these.
const char* column(sqlite3_stmt* s) { return reinterpret_cast<const char*>(sqlite3_column_text(s, 0)); }

void BM_Godown_Service(benchmark::State& state) {
    auto& f = fixture();
    f.service->getProducts();  // the query's index exists before timing
    std::size_t shown = 0;
    for (auto _ : state) shown = viewAll(f.service->getProducts());
    state.counters["shown"] = static_cast<double>(shown);
}

void BM_Godown_Raw(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* load = f.prepare("SELECT data FROM products WHERE business_id='B1'");
    std::size_t shown = 0;
    for (auto _ : state) {
        std::vector<ProductModel> products;
        products.reserve(kProducts);
        while (sqlite3_step(load) == SQLITE_ROW) products.push_back(ProductModel::fromJson(Json::parse(column(load))));
        sqlite3_reset(load);
        shown = viewAll(products);
    }
    sqlite3_finalize(load);
    state.counters["shown"] = static_cast<double>(shown);
}

// One unit of the product back from s1's van, under a new id.
VanTransactionItem returnedItem(const tallyvo::VanStock& holding) {
    // An empty holding has no first entry to read, so it ends the run here. Otherwise the first
    // product listed is taken with a quantity of 1, which the holding covers as long as it has a
    // unit left.
    if (holding.empty()) throw std::runtime_error("nothing held");
    return {holding.begin()->first, "Product", "", 1};
}

void BM_VanReturn_Service(benchmark::State& state) {
    auto& f = fixture();
    f.vans->getVanStockForSalesman("s1");
    for (auto _ : state) {
        const tallyvo::VanStock holding = f.vans->getVanStockForSalesman("s1");
        // Each posting gets an id of its own, svc-return-1, svc-return-2 and so on, so no
        // iteration repeats an earlier return.
        f.vans->createReturnTransaction("k1", {returnedItem(holding)}, "s1", "Hari", std::nullopt, std::nullopt,
                                        std::nullopt, "svc-return-" + std::to_string(++f.returns));
    }
}

// What a hand-written program would do: his transactions and sales by
// salesman (newest first), the holding; then one write transaction that
// reads the return's id, the product and his records again, checks, and
// writes the product and the transaction.
void BM_VanReturn_Raw(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* vanRows = f.prepare(
        "SELECT data FROM van_transactions WHERE business_id='B1' AND salesman_id=?1 ORDER BY at DESC");
    sqlite3_stmt* saleRows =
        f.prepare("SELECT data FROM sales WHERE business_id='B1' AND salesman_id=?1 ORDER BY at DESC");
    sqlite3_stmt* readTx = f.prepare("SELECT data FROM van_transactions WHERE id=?1");
    sqlite3_stmt* readProduct = f.prepare("SELECT data FROM products WHERE id=?1");
    sqlite3_stmt* writeProduct = f.prepare("UPDATE products SET data=?2 WHERE id=?1");
    sqlite3_stmt* writeTx = f.prepare(
        "INSERT INTO van_transactions(id, business_id, salesman_id, at, data) VALUES(?1, 'B1', 's1', ?2, ?3)");
    // Opens no transaction itself: it runs inside the caller's, which lets both queries see the
    // same state of the database. It resets each statement after reading, so it can be called
    // twice in one iteration.
    auto holdingOf = [&] {
        std::vector<VanTransactionModel> history;
        tallyvo::bench::bind(vanRows, 1, "s1");
        while (sqlite3_step(vanRows) == SQLITE_ROW)
            history.push_back(VanTransactionModel::fromJson(Json::parse(column(vanRows))));
        sqlite3_reset(vanRows);
        std::vector<SalesModel> sales;
        tallyvo::bench::bind(saleRows, 1, "s1");
        while (sqlite3_step(saleRows) == SQLITE_ROW) sales.push_back(SalesModel::fromJson(Json::parse(column(saleRows))));
        sqlite3_reset(saleRows);
        return tallyvo::vanStockOf(history, sales);
    };
    int n = 0;
    for (auto _ : state) {
        // Without this each SELECT would be a read of its own, and a write between them could show
        // up in the sales but not in the transactions.
        f.exec("BEGIN");
        const tallyvo::VanStock shown = holdingOf();
        f.exec("COMMIT");
        const VanTransactionItem item = returnedItem(shown);

        // Takes the write lock before the checks, so no other connection can change the rows
        // between check and write. A plain BEGIN would start as a reader, and its later step up to
        // writing could fail if someone else had written meanwhile.
        f.exec("BEGIN IMMEDIATE");
        VanTransactionModel t;
        t.id = "raw-return-" + std::to_string(++n);
        tallyvo::bench::bind(readTx, 1, t.id);
        if (sqlite3_step(readTx) == SQLITE_ROW) throw std::runtime_error("posted");
        sqlite3_reset(readTx);
        tallyvo::bench::bind(readProduct, 1, item.productId);
        if (sqlite3_step(readProduct) != SQLITE_ROW) throw std::runtime_error("no product");
        Json product = Json::parse(column(readProduct));
        sqlite3_reset(readProduct);
        // Worked out again because `shown` comes from a transaction that has already ended; only
        // what is read under the write lock may decide.
        const tallyvo::VanStock held = holdingOf();
        const auto it = held.find(item.productId);
        // Refuses when the salesman holds none of the product, holds fewer than he returns, or the
        // product's own van stock is too small. The order matters: `it` may be read only once it
        // is known not to be the end.
        if (it == held.end() || it->second < item.quantity || product["vanStock"].get<std::int64_t>() < item.quantity)
            throw std::runtime_error("refused");
        // Moves the units from van to godown and leaves their sum as it was: 1,000 and 100,000
        // become 1,001 and 99,999.
        product["godownStock"] = product["godownStock"].get<std::int64_t>() + item.quantity;
        product["vanStock"] = product["vanStock"].get<std::int64_t>() - item.quantity;
        product["updatedAt"] = DateTime::local(2025, 3, 5).toIso();
        tallyvo::bench::bind(writeProduct, 1, item.productId);
        tallyvo::bench::bind(writeProduct, 2, product.dump());
        f.step(writeProduct);
        t.businessId = "B1";
        t.type = tallyvo::VanTransactionType::return_;
        t.salesmanId = "s1";
        t.salesmanName = "Hari";
        // Later than the seeded sales, which end in November 2024, so the returns come first when
        // the history is read newest first.
        t.transactionDate = t.createdAt = DateTime::local(2025, 3, 5);
        t.items = {item};
        t.createdBy = "k1";
        tallyvo::bench::bind(writeTx, 1, t.id);
        tallyvo::bench::bind(writeTx, 2, t.transactionDate.toIso());
        tallyvo::bench::bind(writeTx, 3, t.toJson().dump());
        f.step(writeTx);
        f.exec("COMMIT");
    }
    for (auto* st : {vanRows, saleRows, readTx, readProduct, writeProduct, writeTx}) sqlite3_finalize(st);
}

BENCHMARK(BM_Godown_Service)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Godown_Raw)->Unit(benchmark::kMillisecond)->Iterations(10);
// The count is fixed because each iteration adds a return to the history. Both sides thus post
// five, and neither reads a longer history than the other.
BENCHMARK(BM_VanReturn_Service)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VanReturn_Raw)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // Each pair divides the service's time by the raw one, found by the registered names; renaming
    // a benchmark means changing its name here too.
    tallyvo::bench::RatioReporter reporter("service / raw", 3.0,
                                           {{"Godown", "BM_Godown_Service", "BM_Godown_Raw"},
                                            {"VanReturn", "BM_VanReturn_Service", "BM_VanReturn_Raw"}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
