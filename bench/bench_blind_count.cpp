// A blind count of one category of 2,000 products: the count form's load
// (the category's products) and the submission (the task completed with
// every entry, a pending adjustment for each product whose count differs)
// through the data service, against hand-written SQLite reading and writing
// the same rows in one transaction, in one run. Another 3,000 products of
// other categories and of a second business lie beside them. Prints the
// service/raw ratio at the end.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "models/product_model.h"
#include "models/stock_adjustment_model.h"
#include "models/stock_counting_task_model.h"
#include "platform/database/sqlite_document_db.h"
#include "services/firestore_service.h"
#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"

namespace {

using tallyvo::DateTime;
using tallyvo::Json;
using tallyvo::ProductModel;
using tallyvo::StockCountEntry;
using tallyvo::StockCountingTaskModel;
using tallyvo::bench::Doc;

// With the 1,500 others in each of two businesses this makes 5,000 products, of which 2,000 are
// counted.
const int kCounted = tallyvo::bench::scaled(2'000);
const int kOthers = tallyvo::bench::scaled(1'500);  // per business
constexpr const char* kCategory = "Grains";

// Makes one product with its table columns. The shape's functions refer to the arguments by
// reference, so the shape must not outlive this call.
Doc productOf(const std::string& business, const std::string& prefix, int i, const std::string& category, int stock) {
    tallyvo::bench::ProductShape shape{
        .businessId = business, .prefix = prefix, .createdAt = DateTime::local(2025, 1, 1)};
    shape.name = [&](int n) { return "Product " + prefix + std::to_string(n); };
    shape.purchasePrice = [](int) { return 80; };
    shape.salesPrice = [](int) { return 100; };
    shape.godownStock = [stock](int) { return stock; };
    // Integer division: a stock of 149 gives a van stock of 14.
    shape.vanStock = [stock](int) { return stock / 10; };
    ProductModel p = tallyvo::bench::makeProduct(shape, i);
    // These fields are set on the finished product and have to be in place before toJson below.
    // The category is stored twice, in the JSON and as a column of its own for the raw query to
    // filter on.
    p.nameNepali = "सामान " + p.id;
    p.category = category;
    p.unit = "kg";
    return {.collection = "products", .id = p.id, .businessId = business, .data = p.toJson(), .category = category};
}

struct Fixture : tallyvo::bench::BenchFixture {
    // Numbers the tasks across both benchmarks, since they share the fixture. No task id is used
    // twice, so adjustment ids built from it do not collide between rounds.
    int tasks = 0;

    Fixture() : BenchFixture("count") {
        // The raw table has an index on business and category, the two fields its load filters on.
        createTables({"products"}, "business_id TEXT, category TEXT", "category", "business_id, category");
        createTables({"stock_counting_tasks", "stock_adjustments"}, "business_id TEXT");

        std::vector<Doc> docs;
        // Stocks run from 100 to 149.
        for (int i = 0; i < kCounted; ++i) docs.push_back(productOf("B1", "g", i, kCategory, 100 + i % 50));
        // Odd numbers become "Oil" in both businesses. Even ones become "Dal" in B1 but "Grains"
        // in B2, so B2 has products that differ from the counted ones by business alone.
        for (const std::string b : {"B1", "B2"})
            for (int i = 0; i < kOthers; ++i)
                // The second business's grains must not count.
                docs.push_back(productOf(b, b + "-o", i, i % 2 ? "Oil" : b == "B2" ? kCategory : "Dal", 50));
        seed(docs, "id, business_id, category, data", &Doc::id, &Doc::businessId, &Doc::category);
        exec("ANALYZE");
    }

    // A new pending task of the category, stored both ways.
    StockCountingTaskModel newTask() {
        StockCountingTaskModel t;
        t.id = "T" + std::to_string(++tasks);
        t.businessId = "B1";
        t.categories = {kCategory};
        t.assignedToId = "k1";
        t.assignedToName = "Hari";
        t.createdBy = "Owner";
        t.createdAt = DateTime::local(2025, 3, 1);
        // Each side reads its own copy of the task: this one goes through the document layer for
        // the service, and the insert below puts the same JSON into the raw database. Both
        // benchmarks make both copies, outside their timing.
        layer->collection("stock_counting_tasks").doc(t.id).set(t.toJson());
        sqlite3_stmt* ins = prepare("INSERT INTO stock_counting_tasks(id, business_id, data) VALUES(?1, 'B1', ?2)");
        tallyvo::bench::bind(ins, 1, t.id);
        tallyvo::bench::bind(ins, 2, t.toJson().dump());
        sqlite3_step(ins);
        sqlite3_finalize(ins);
        return t;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The storekeeper's counts: every tenth product is off by one.
std::vector<StockCountEntry> countsOf(const std::vector<ProductModel>& products) {
    // Shared by both benchmarks so that they submit the same kind of count. Positions 0, 10, 20
    // and so on are one short, so 2,000 products give 200 differences; a stock of 110 is counted
    // as 109.
    std::vector<StockCountEntry> entries;
    entries.reserve(products.size());
    for (std::size_t i = 0; i < products.size(); ++i)
        entries.push_back({products[i].id, products[i].name, products[i].godownStock - (i % 10 == 0 ? 1 : 0)});
    return entries;
}

void BM_BlindCount_Service(benchmark::State& state) {
    auto& f = fixture();
    f.service->getProductsByCategory(kCategory);  // the query's index exists before timing
    std::size_t counted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round needs a new task, because the submission completes the one it is given.
        const StockCountingTaskModel task = f.newTask();
        state.ResumeTiming();
        const std::vector<ProductModel> products = f.service->getProductsByCategory(kCategory);
        f.service->submitStockCounting(task, countsOf(products), "Hari");
        counted = products.size();
    }
    state.counters["products"] = static_cast<double>(counted);
}

void BM_BlindCount_Raw(benchmark::State& state) {
    auto& f = fixture();
    // The statements are prepared once, before the timed loop, and reset after each use so that
    // they can be bound again.
    sqlite3_stmt* load = f.prepare("SELECT data FROM products WHERE business_id=?1 AND category=?2");
    sqlite3_stmt* readTask = f.prepare("SELECT data FROM stock_counting_tasks WHERE id=?1");
    sqlite3_stmt* readProduct = f.prepare("SELECT data FROM products WHERE id=?1");
    sqlite3_stmt* readAdjustment = f.prepare("SELECT data FROM stock_adjustments WHERE id=?1");
    sqlite3_stmt* writeTask = f.prepare("UPDATE stock_counting_tasks SET data=?2 WHERE id=?1");
    sqlite3_stmt* writeAdjustment =
        f.prepare("INSERT OR REPLACE INTO stock_adjustments(id, business_id, data) VALUES(?1, 'B1', ?2)");
    // The returned text belongs to the statement and is valid only until it is stepped or reset,
    // so callers parse it before the reset.
    auto text = [](sqlite3_stmt* s) { return reinterpret_cast<const char*>(sqlite3_column_text(s, 0)); };
    std::size_t counted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const StockCountingTaskModel task = f.newTask();
        state.ResumeTiming();

        std::vector<ProductModel> products;
        // Load and submission are separate transactions, as the form is loaded first and handed in
        // later.
        f.exec("BEGIN");
        tallyvo::bench::bind(load, 1, "B1");
        tallyvo::bench::bind(load, 2, kCategory);
        while (sqlite3_step(load) == SQLITE_ROW) products.push_back(ProductModel::fromJson(Json::parse(text(load))));
        sqlite3_reset(load);
        f.exec("COMMIT");
        const std::vector<StockCountEntry> entries = countsOf(products);

        // Takes the write lock at the start, so no other connection can write between the reads
        // below and the updates that depend on them.
        f.exec("BEGIN IMMEDIATE");
        tallyvo::bench::bind(readTask, 1, task.id);
        if (sqlite3_step(readTask) != SQLITE_ROW) throw std::runtime_error("no task");
        Json stored = Json::parse(text(readTask));
        sqlite3_reset(readTask);
        const std::string now = DateTime::local(2025, 3, 5).toIso();
        for (const auto& e : entries) {
            // The product is read again inside the transaction, so the count is compared with the
            // stock at submission, not with the one loaded earlier.
            tallyvo::bench::bind(readProduct, 1, e.productId);
            if (sqlite3_step(readProduct) != SQLITE_ROW) throw std::runtime_error("no product");
            const Json product = Json::parse(text(readProduct));
            sqlite3_reset(readProduct);
            // The adjustment's id is made of task and product, which allows one adjustment for
            // each product in a task. If it exists already, the product is skipped and the earlier
            // one stays.
            tallyvo::bench::bind(readAdjustment, 1, task.id + "_" + e.productId);
            const bool earlier = sqlite3_step(readAdjustment) == SQLITE_ROW;
            sqlite3_reset(readAdjustment);
            // A product without a stock field counts as having 0. A stock of 110 counted as 109
            // gives an adjustment from 110 to 109; a count of 110 gives none. The product row
            // itself is not changed, so the next round finds the same differences.
            const std::int64_t current = product.value("godownStock", std::int64_t{0});
            if (earlier || current == e.countedQty) continue;
            tallyvo::StockAdjustmentModel a;
            a.id = task.id + "_" + e.productId;
            a.businessId = "B1";
            a.productId = e.productId;
            a.productName = e.productName;
            a.oldStock = current;
            a.newStock = e.countedQty;
            a.reason = std::string("Stock counting task: ") + kCategory;
            a.adjustedBy = "Hari";
            a.updatedAt = DateTime::local(2025, 3, 5);
            tallyvo::bench::bind(writeAdjustment, 1, a.id);
            tallyvo::bench::bind(writeAdjustment, 2, a.toJson().dump());
            sqlite3_step(writeAdjustment);
            sqlite3_reset(writeAdjustment);
        }
        // The task keeps every entry, including those that matched and led to no adjustment.
        Json list = Json::array();
        for (const auto& e : entries) list.push_back(e.toJson());
        // Only these three fields are set on the JSON read from the table; the task's other fields
        // are written back as they were.
        stored["status"] = "completed";
        stored["completedAt"] = now;
        stored["entries"] = std::move(list);
        tallyvo::bench::bind(writeTask, 1, task.id);
        tallyvo::bench::bind(writeTask, 2, stored.dump());
        sqlite3_step(writeTask);
        sqlite3_reset(writeTask);
        // The adjustments and the completed task become visible together in this one commit.
        f.exec("COMMIT");
        counted = products.size();
    }
    for (auto* st : {load, readTask, readProduct, readAdjustment, writeTask, writeAdjustment}) sqlite3_finalize(st);
    state.counters["products"] = static_cast<double>(counted);
}

// Both variants run the same fixed number of rounds, so the tables grow by the same number of
// tasks on each side.
BENCHMARK(BM_BlindCount_Service)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BlindCount_Raw)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    tallyvo::bench::RatioReporter reporter("service / raw", 3.0,
                                           {{"BlindCount", "BM_BlindCount_Service", "BM_BlindCount_Raw"}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
