// Sale posting through FirestoreService::createSale against hand-written
// SQLite doing the same reads and writes: 10,000 five-line sales over 500
// products and 5,000 stock batches, after 100,000 earlier sales of the same
// salesman (seeded straight into both databases, his van's running figure
// with them). Each side posts the same sales, in the same order, on its own
// copy of the same data, the two taking turns in ten rounds. Both keep each
// product's running sold figures in its row. Prints the per-sale layer/raw
// ratio over all rounds at the end.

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
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "models/line_quantity.h"
#include "platform/database/sqlite_document_db.h"
#include "platform/device/process_memory.h"
#include "services/commission_service.h"
#include "services/fifo_costing.h"
#include "services/firestore_service.h"
#include "services/session.h"
#include "services/van_stock.h"

namespace {

using namespace tallyvo;
namespace fs = std::filesystem;

constexpr int kProducts = 500;
constexpr int kBatchesPerProduct = 10;
constexpr int kCustomers = 200;
const int kSales = tallyvo::bench::scaled(10'000);
const int kEarlierSales = tallyvo::bench::scaled(100'000);
// The same figure is also each product's opening godown stock. At full size, 110,000 five-line
// sales over 500 products come to about 1,100 lines a product, shared between van and godown, so
// the stock check passes unless lines run to hundreds of units.
constexpr std::int64_t kLoaded = 1'000'000;  // of each product, into s1's van
constexpr int kLines = 5;
const std::string kBusiness = "B1";

std::string productId(int i) { return "prod-" + std::to_string(i); }

Json productDoc(int i) {
    tallyvo::bench::ProductShape shape{
        .businessId = kBusiness, .prefix = "prod-", .createdAt = DateTime::local(2024, 1, 1)};
    shape.purchasePrice = [](int n) { return 80 + n % 20; };
    shape.salesPrice = [](int) { return 100; };
    shape.godownStock = shape.vanStock = [](int) { return kLoaded; };
    return tallyvo::bench::makeProduct(shape, i).toJson();
}

// Builds one purchase batch, its id naming both purchase and product. Later batches are dearer:
// for product 30 and k = 2 the date is 3 March 2024 and the unit cost 72, so the cost of a sale
// depends on which batches it draws from.
Json batchDoc(int product, int k) {
    StockBatch b;
    b.id = "pur-" + std::to_string(k) + "_" + productId(product);
    b.businessId = kBusiness;
    b.productId = productId(product);
    b.purchaseId = "pur-" + std::to_string(k);
    // The month follows k, so more than twelve batches a product would run past December. The
    // remainder keeps the day within 1 to 28, which exists in every month.
    b.purchaseDate = DateTime::local(2024, 1 + k, 1 + product % 28);
    b.originalQty = 60;
    b.remainingQty = 60;  // about two thirds of the stock sold gets a batch
    b.landedCostPerUnit = 70 + k;
    b.createdAt = b.purchaseDate;
    return b.toJson();
}

// Five-line sales of s1, a third half on credit, written by a salesman and
// an owner in turn; `prefix` names them.
std::vector<SalesModel> makeSales(const std::string& prefix, int count, int year, unsigned seed) {
    std::mt19937 rng(seed);
    tallyvo::bench::SaleShape shape{
        .salesman = "s1", .customerPrefix = "cust-", .customers = kCustomers, .status = true};
    shape.salesmanName = [](int) { return "Ram"; };
    shape.customerName = [](int) { return "Shop"; };
    shape.lines = {.count = kLines,
                   .products = kProducts,
                   .productPrefix = "prod-",
                   .productName = [](int) { return "Product"; },
                   .quantities = 5,
                   .price = 100,
                   .priceStep = 0,
                   .sellingUnit = "pcs",
                   .distinctProducts = true};
    // With a total of 1,000, sale 0 takes 500 in cash and sales 1 and 2 take the full 1,000.
    shape.cash = [](std::mt19937&, int i, double total) { return i % 3 == 0 ? total / 2 : total; };
    std::vector<SalesModel> sales;
    sales.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The prefix goes into both strings, so sets made with different prefixes share no id or
        // invoice number. That matters because postSale returns early on a known id and refuses an
        // invoice number held by another sale. Month and day both follow i and repeat after 84
        // sales, so a year's sales fall on at most 84 days.
        SalesModel s = tallyvo::bench::makeSale(rng, shape, prefix + std::to_string(i),
                                                "LOCAL-" + prefix + std::to_string(i + 1),
                                                DateTime::local(year, 1 + i % 12, 1 + i % 28, 10, 0), i);
        s.createdByUserId = "u1";
        // The role decides which stock a sale draws on: in postSale, even sales take from the van
        // and may earn commission, odd ones take from the godown.
        s.createdByRole = i % 2 == 0 ? "salesman" : "owner";
        sales.push_back(std::move(s));
    }
    return sales;
}

// ---- Raw SQLite ------------------------------------------------------------------------

class RawStore {
public:
    // On the fixture's raw database, which outlives it.
    explicit RawStore(sqlite3* db) : db_(db) {
        // With FULL, SQLite syncs to disk as part of each commit, so the time of a raw sale
        // includes making it durable.
        exec("PRAGMA synchronous=FULL");
        for (const char* t : {"products", "sales", "customers", "commissions", "settings", "daily_stats", "van_stock"})
            exec(("CREATE TABLE " + std::string(t) + "(id TEXT PRIMARY KEY, data TEXT NOT NULL)").c_str());
        // A sale's invoice number is unique in the business: looked up by it.
        exec("ALTER TABLE sales ADD COLUMN invoice TEXT");
        // The index is not a unique one: postSale enforces uniqueness itself through
        // invoiceHeldByAnother, and the index spares that check a scan of all earlier sales.
        exec("CREATE INDEX sales_invoice ON sales(invoice)");
        // The columns beside data repeat fields of the JSON so that SQL can filter and sort on
        // them. A write must keep both in step, as putBatch does.
        exec("CREATE TABLE batches(id TEXT PRIMARY KEY, product_id TEXT, business_id TEXT, remaining REAL,"
             " purchase_date TEXT, data TEXT NOT NULL)");
        // Columns compared for equality come first, then the range on remaining, then the rest of
        // the sort order in batchesOf. SQLite can therefore find a product's open batches and read
        // them in order without a separate sort.
        exec("CREATE INDEX batches_fifo ON batches(product_id, business_id, remaining, purchase_date, id)");
        // Each line a row of its own, found by product and date (a product's price history).
        exec("CREATE TABLE sale_lines(id TEXT PRIMARY KEY, product_id TEXT, sale_date TEXT, data TEXT NOT NULL)");
        exec("CREATE INDEX sale_lines_product ON sale_lines(product_id, sale_date)");
    }
    // Finalizes every cached statement. This has to happen while the connection is still open,
    // because sqlite3_close refuses a connection that has unfinalized statements.
    ~RawStore() {
        for (auto& [sql, s] : statements_) sqlite3_finalize(s);
    }

    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    }
    // Prepares each SQL text once and hands the same statement out again on later calls. The store
    // keeps ownership, so callers must not finalize it, and must be done with its rows before
    // asking for the same text again. If preparing fails, the entry stays null and the next call
    // tries again.
    sqlite3_stmt* stmt(const std::string& sql) {
        auto& s = statements_[sql];
        if (!s && sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // comes before the caller's binds. Clearing the bindings keeps a value of the last call
        // from lingering in this one.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return s;
    }
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so callers may pass temporaries such as
    // the result of dump().
    static void bind(sqlite3_stmt* s, int i, const std::string& t) {
        sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    void done(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    }
    // A statement left on a row holds its read snapshot past COMMIT, and no
    // checkpoint can then rewind the WAL: it would grow by every sale.
    struct Reset {
        sqlite3_stmt* s;
        ~Reset() { sqlite3_reset(s); }
    };
    // Gives the parsed document, or nullopt when the step yields no row. The table name becomes
    // part of the SQL text, so each table gets a cached statement of its own.
    std::optional<Json> get(const std::string& table, const std::string& id) {
        sqlite3_stmt* s = stmt("SELECT data FROM " + table + " WHERE id=?1");
        Reset reset{s};
        bind(s, 1, id);
        if (sqlite3_step(s) != SQLITE_ROW) return std::nullopt;
        // The column text is valid only until the statement is reset. The returned document is
        // built before the Reset guard is destroyed, so parsing here still reads live memory.
        return Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    // Inserts or overwrites by id. The stored JSON is replaced whole, not merged, so callers pass
    // the complete document.
    void put(const std::string& table, const std::string& id, const Json& data) {
        sqlite3_stmt* s = stmt("INSERT INTO " + table +
                               "(id, data) VALUES(?1, ?2) ON CONFLICT(id) DO UPDATE SET data=excluded.data");
        bind(s, 1, id);
        bind(s, 2, data.dump());
        done(s);
    }
    // Sales need their own writer because the invoice column is filled from the JSON; put would
    // leave it null and invoiceHeldByAnother would not find the sale.
    void putSale(const std::string& id, const Json& data) {
        sqlite3_stmt* s = stmt("INSERT INTO sales(id, invoice, data) VALUES(?1, ?2, ?3)"
                               " ON CONFLICT(id) DO UPDATE SET invoice=excluded.invoice, data=excluded.data");
        bind(s, 1, id);
        bind(s, 2, data.value("invoiceNumber", std::string()));
        bind(s, 3, data.dump());
        done(s);
    }
    void putLines(const std::string& saleId, const Json& sale) {
        const Json& lines = sale["lineItems"];
        for (std::size_t i = 0; i < lines.size(); ++i) {
            sqlite3_stmt* s = stmt("INSERT INTO sale_lines(id, product_id, sale_date, data) VALUES(?1, ?2, ?3, ?4)"
                                   " ON CONFLICT(id) DO UPDATE SET data=excluded.data");
            // The line's position makes the key: the first line of sale-3 becomes s_sale-3_0.
            bind(s, 1, "s_" + saleId + "_" + std::to_string(i));
            bind(s, 2, lines[i].value("productId", std::string()));
            bind(s, 3, sale.value("saleDate", std::string()));
            // The line is copied so that the customer's name can be added to its row without
            // changing the sale document.
            Json line = lines[i];
            line["customerName"] = sale.value("customerName", std::string());
            bind(s, 4, line.dump());
            done(s);
        }
    }
    bool invoiceHeldByAnother(const std::string& invoice, const std::string& id) {
        sqlite3_stmt* s = stmt("SELECT 1 FROM sales WHERE invoice=?1 AND id<>?2");
        Reset reset{s};
        bind(s, 1, invoice);
        bind(s, 2, id);
        return sqlite3_step(s) == SQLITE_ROW;
    }
    // On an existing batch only the remaining quantity and the JSON change; its product, business
    // and purchase date keep the values first inserted. The quantity is bound as a number because
    // batchesOf compares and sorts on it.
    void putBatch(const Json& b) {
        sqlite3_stmt* s = stmt(
            "INSERT INTO batches(id, product_id, business_id, remaining, purchase_date, data)"
            " VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(id) DO UPDATE SET remaining=excluded.remaining,"
            " data=excluded.data");
        bind(s, 1, b["id"]);
        bind(s, 2, b["productId"]);
        bind(s, 3, b["businessId"]);
        sqlite3_bind_double(s, 4, b["remainingQty"].get<double>());
        bind(s, 5, b["purchaseDate"]);
        bind(s, 6, b.dump());
        done(s);
    }
    // Returns the product's batches that still have stock, least remaining first, which is the
    // index's order and not the order of purchase. The caller has to sort them by age. Reading on
    // past the last row ends the statement's read, so no Reset guard is needed.
    std::vector<Json> batchesOf(const std::string& product, const std::string& business) {
        sqlite3_stmt* s = stmt(
            "SELECT data FROM batches WHERE product_id=?1 AND business_id=?2 AND remaining>0"
            " ORDER BY remaining, purchase_date, id");
        bind(s, 1, product);
        bind(s, 2, business);
        std::vector<Json> out;
        while (sqlite3_step(s) == SQLITE_ROW)
            out.push_back(Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
        return out;
    }

    // The same reads, computations and writes as createSale, in one
    // transaction, the day statistics included.
    void postSale(const SalesModel& sale) {
        const std::string now = clock::now().toIso();
        // IMMEDIATE takes the write lock before the first read, so no other writer can change
        // stock or balances between the checks and the updates.
        exec("BEGIN IMMEDIATE");
        // Posting the same sale twice changes nothing the second time: no stock, balance or day
        // figure moves again.
        if (get("sales", sale.id)) {
            exec("COMMIT");
            return;
        }
        // The customer must be the business's, whatever the sale's terms.
        std::optional<Json> customer = get("customers", sale.customerId);
        if (!customer || customer->value("businessId", std::string()) != kBusiness) {
            exec("ROLLBACK");
            throw std::runtime_error("Customer not found");
        }
        if (invoiceHeldByAnother(sale.invoiceNumber, sale.id)) {
            exec("ROLLBACK");
            throw std::runtime_error("Invoice number is already used");
        }
        const bool bySalesman = isSalesmanRole(sale.createdByRole);
        const char* field = bySalesman ? "vanStock" : "godownStock";
        std::map<std::string, std::optional<Json>> products;
        std::map<std::string, std::vector<StockBatch>> batches;
        std::map<std::string, Json> batchDocs;
        // Missing products are stored as nullopt, not left out, so the at() lookups further down
        // find an entry for every line.
        for (const auto& l : sale.lineItems) products.emplace(l.productId, get("products", l.productId));
        for (const auto& l : sale.lineItems) {
            auto& list = batches[l.productId];
            for (auto& doc : batchesOf(l.productId, kBusiness)) {
                list.push_back(StockBatch::fromJson(doc));
                // The id is copied first because the document is moved away on the next line. The
                // original JSON is kept so that a changed batch can be written back with all its
                // other fields intact.
                const std::string id = list.back().id;
                batchDocs[id] = std::move(doc);
            }
            // The query sorted by remaining quantity, so a May batch with 10 left comes before a
            // January one with 60. Costing draws on the oldest first and needs this order.
            orderOldestFirst(list);
        }
        std::optional<Json> settings;
        if (bySalesman) settings = get("settings", "commission_" + kBusiness);
        // His van's running figure, read and checked with the sale.
        const std::string vanId = kBusiness + "_" + sale.salesmanId;
        std::optional<Json> van;
        if (bySalesman) van = get("van_stock", vanId);
        std::map<std::string, std::int64_t> sold;
        // Quantities are summed by product before the check, so two lines of 2 and 3 are tested as
        // 5 and cannot each pass alone against a stock of 4.
        for (const auto& l : sale.lineItems) sold[l.productId] += static_cast<std::int64_t>(l.baseQuantity);
        for (const auto& [id, n] : sold) {
            const std::optional<Json>& p = products.at(id);
            // A product that was not found counts as having none. For a van sale the lower figure
            // decides: with 1,000 in the product's vanStock but 3 in this salesman's van, 3 are
            // available. Nothing has been written yet when a sale is refused.
            std::int64_t available = p ? (*p)[field].get<std::int64_t>() : 0;
            if (van) available = std::min(available, (*van)["products"].value(id, std::int64_t{0}));
            if (n > available) {
                exec("ROLLBACK");
                throw std::runtime_error("Insufficient stock");
            }
        }

        // The caller's sale is const, so the batch costs go into a copy, and it is this copy that
        // is stored.
        SalesModel costed = sale;
        for (auto& l : costed.lineItems) {
            const std::optional<Json>& product = products.at(l.productId);
            const double uncoveredCost =
                product && product->contains("purchasePrice") ? (*product)["purchasePrice"].get<double>() : 0.0;
            // The call draws the batches in the list down in memory; the loop further below
            // compares them with the documents as read to find what it must write. The product's
            // purchase price goes in for quantity that no batch covers.
            l.costBreakdown = takeOldestFirst(batches[l.productId],
                                              lineBaseQuantity(l.baseQuantity, l.quantity, l.conversionFactor),
                                              uncoveredCost);
            l.costPrice = weightedAvgCost(l.costBreakdown);
        }
        std::optional<CommissionModel> commission;
        if (bySalesman) {
            std::vector<ProductModel> known;
            for (const auto& [id, p] : products)
                if (p) known.push_back(ProductModel::fromJson(*p));
            // The product records passed in are those read at the start, as their stock and sold
            // figures are changed only later in the posting.
            commission = computeCommission(sale, known, CommissionSettings::from(settings), newUuid(), clock::now());
        }

        for (const auto& [id, list] : batches)
            for (const auto& b : list) {
                Json& doc = batchDocs[b.id];
                // Batches the sale did not touch still hold the very value that was read, so an
                // exact comparison is enough to skip them and save the write.
                if (doc["remainingQty"].get<double>() == b.remainingQty) continue;
                doc["remainingQty"] = b.remainingQty;
                putBatch(doc);
            }
        Json saleDoc = costed.toJson();
        saleDoc["businessId"] = kBusiness;
        saleDoc["updatedAt"] = now;
        // What is still owed on it: credit the customer paid in ahead pays it first.
        double creditLeft = customer->value("creditLeft", 0.0);
        // With 300 paid in ahead and 500 on credit, paid is 300, nothing is left of the advance
        // and the sale owes 200. With 800 ahead, the sale owes 0 and 300 stays for later sales.
        // This must come before putSale, which stores owedAmount. A sale without credit gets no
        // such field.
        if (sale.creditAmount > 0) {
            const double paid = std::min(creditLeft, sale.creditAmount);
            creditLeft -= paid;
            saleDoc["owedAmount"] = sale.creditAmount - paid;
        }
        putSale(sale.id, saleDoc);
        putLines(sale.id, saleDoc);
        // Each product's running sold figures move with its stock.
        for (auto& [id, p] : products) {
            if (!p) continue;
            (*p)[field] = (*p)[field].get<std::int64_t>() - sold.at(id);
            Json& figures = (*p)["soldFigures"];
            // A product not sold before has no figures. It needs an empty object here, since
            // value() throws on anything that is not an object.
            if (!figures.is_object()) figures = Json::object();
            for (const auto& l : costed.lineItems) {
                if (l.productId != id) continue;
                const double base = lineBaseQuantity(l.baseQuantity, l.quantity, l.conversionFactor);
                const auto add = [&](const char* key, double v) { figures[key] = figures.value(key, 0.0) + v; };
                add("units", base);
                add("quantity", l.quantity);
                // The amount is before discount, which is summed under its own key: 3 at 100 add
                // 300 whatever the discount.
                add("amount", l.unitPrice * l.quantity);
                add("discount", l.discount);
                // These two keys hold different units. A line of 3 base units costing 70 each adds
                // 210 of money to costed and 0 to uncosted; with no cost known it adds 0 to costed
                // and 3 units to uncosted.
                add("costed", l.costPrice > 0 ? l.costPrice * base : 0.0);
                add("uncosted", l.costPrice > 0 ? 0.0 : base);
            }
            const std::string date = sale.saleDate.toIso();
            // Date strings in one ISO form sort as text in order of time, and an empty string
            // sorts before them all. A sale posted late with an older date therefore does not move
            // the last sale date back.
            if (figures.value("lastSaleDate", std::string()) < date) figures["lastSaleDate"] = date;
            (*p)["updatedAt"] = now;
            put("products", id, *p);
        }
        if (van) {
            Json& figures = (*van)["products"];
            // The stock check has already held each quantity to what this van has, so the figure
            // does not fall below zero here.
            for (const auto& [id, n] : sold) figures[id] = figures.value(id, std::int64_t{0}) - n;
            (*van)["updatedAt"] = now;
            put("van_stock", vanId, *van);
        }
        // The balance rises by the full credit, not by owedAmount; what was paid ahead comes off
        // creditLeft alone. With 300 ahead and 500 on credit, the balance goes up by 500 and
        // creditLeft down to 0.
        if (sale.creditAmount > 0) {
            (*customer)["outstandingBalance"] = (*customer)["outstandingBalance"].get<double>() + sale.creditAmount;
            (*customer)["creditLeft"] = creditLeft;
            (*customer)["updatedAt"] = now;
            put("customers", sale.customerId, *customer);
        }
        if (commission) {
            Json c = commission->toJson();
            c["businessId"] = kBusiness;
            c["updatedAt"] = now;
            put("commissions", commission->id, c);
        }
        char day[16];
        std::snprintf(day, sizeof day, "%04d-%02d-%02d", sale.saleDate.year(), sale.saleDate.month(),
                      sale.saleDate.day());
        const std::string dayId = kBusiness + "_" + day;
        // The first sale of a day finds no record and starts from an empty object, and the
        // defaults of 0 below fill in the sums. A sale of 5 March 2025 goes to B1_2025-03-05.
        Json stats = get("daily_stats", dayId).value_or(Json::object());
        stats["businessId"] = kBusiness;
        stats["date"] = day;
        stats["updatedAt"] = now;
        stats["totalSales"] = stats.value("totalSales", 0.0) + sale.totalAmount;
        stats["salesCount"] = stats.value("salesCount", 0) + 1;
        stats["cashReceived"] = stats.value("cashReceived", 0.0) + sale.cashReceived;
        stats["creditGiven"] = stats.value("creditGiven", 0.0) + sale.creditAmount;
        put("daily_stats", dayId, stats);
        // Stock, sale, balances, commission and day figures become visible together at this
        // commit.
        exec("COMMIT");
    }

private:
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

// ---- Fixture ------------------------------------------------------------------------------

struct Fixture : tallyvo::bench::BenchFixture {
    std::unique_ptr<RawStore> store;
    // Built along with the fixture, so making the sales is not part of the timed loops, and both
    // sides post from this one list.
    std::vector<SalesModel> sales = makeSales("sale-", kSales, 2025, 42);

    Fixture() : BenchFixture("sales") {
        // A salesman's account of the business posts.
        session.signIn(kBusiness, "owner", UserRole::salesman);
        store = std::make_unique<RawStore>(raw);

        auto batch = layer->batch();
        // One transaction around all the seeding rows spares a disk sync for each of them.
        store->exec("BEGIN");
        for (int p = 0; p < kProducts; ++p) {
            const Json doc = productDoc(p);
            batch.set(layer->collection("products").doc(doc["id"].get<std::string>()), doc);
            store->put("products", doc["id"], doc);
            for (int k = 0; k < kBatchesPerProduct; ++k) {
                const Json b = batchDoc(p, k);
                batch.set(layer->collection("stock_batches").doc(b["id"].get<std::string>()), b);
                store->putBatch(b);
            }
        }
        std::mt19937 unused;  // the customers draw nothing
        tallyvo::bench::CustomerShape customers{
            .businessId = kBusiness, .prefix = "cust-", .opening = false, .createdAt = DateTime::local(2024, 1, 1)};
        customers.createdBy = [](int) { return "s1"; };
        for (int c = 0; c < kCustomers; ++c) {
            Json doc = tallyvo::bench::makeCustomer(unused, customers, c).toJson();
            doc["openingOwed"] = 0;
            doc["creditLeft"] = 0;
            doc["salesOwed"] = 0;
            doc["openSales"] = 0;
            batch.set(layer->collection("customers").doc(doc["id"].get<std::string>()), doc);
            store->put("customers", doc["id"], doc);
        }
        // What the salesman's van was loaded with (the posting checks his sales against it).
        VanTransactionModel load;
        load.id = "load-s1";
        load.businessId = kBusiness;
        load.type = VanTransactionType::loading;
        load.salesmanId = "s1";
        load.transactionDate = DateTime::local(2024, 1, 1);
        for (int p = 0; p < kProducts; ++p) load.items.push_back({productId(p), "Product", "", kLoaded});
        // Only the layer gets the load itself. The raw side reads just the running figure, which
        // is written to van_stock further down.
        batch.set(layer->collection("van_transactions").doc(load.id), load.toJson());
        batch.commit();
        store->exec("COMMIT");

        // The earlier sales, as their postings left them: the sales with what
        // is still owed on them, the customers' balances, the products'
        // stock and the van's running figure.
        VanFigures van;
        // The van's figure starts from the load and is lowered in memory by addSale, so the
        // earlier sales need not be posted one by one.
        addMove(van, load);
        std::map<std::string, std::int64_t> godownSold;
        std::map<std::string, double> owedBy;
        std::map<std::string, std::int64_t> openBy;
        const std::vector<SalesModel> earlier = makeSales("old-", kEarlierSales, 2024, 7);
        constexpr std::size_t kChunk = 5'000;
        // At full size this makes 20 commits on each side, which bounds how many documents a batch
        // holds at once; the inner min ends the last chunk at the final sale.
        for (std::size_t from = 0; from < earlier.size(); from += kChunk) {
            auto chunk = layer->batch();
            store->exec("BEGIN");
            for (std::size_t i = from; i < std::min(earlier.size(), from + kChunk); ++i) {
                const SalesModel& s = earlier[i];
                Json doc = s.toJson();
                doc["businessId"] = kBusiness;
                doc["updatedAt"] = doc["createdAt"];
                if (s.creditAmount > 0) {
                    // Customers were seeded with no credit paid ahead, so the whole credit of an
                    // earlier sale is still owed.
                    doc["owedAmount"] = s.creditAmount;
                    owedBy[s.customerId] += s.creditAmount;
                    ++openBy[s.customerId];
                }
                chunk.set(layer->collection("sales").doc(s.id), doc);
                store->putSale(s.id, doc);
                addSale(van, s);
                if (!sellsFromVan(s))
                    for (const auto& l : s.lineItems) godownSold[l.productId] += wholeBaseUnits(l);
            }
            chunk.commit();
            store->exec("COMMIT");
        }
        auto figures = layer->batch();
        store->exec("BEGIN");
        for (int p = 0; p < kProducts; ++p) {
            Json doc = productDoc(p);
            const std::string id = doc["id"];
            doc["vanStock"] = van[id];  // one salesman: his van is all the vans
            doc["godownStock"] = kLoaded - godownSold[id];
            figures.set(layer->collection("products").doc(id), doc);
            store->put("products", id, doc);
        }
        for (const auto& [id, owed] : owedBy) {
            // The customer is sure to exist because the earlier sales draw on the customers seeded
            // above. The document read from the raw side is written to both, so they stay alike.
            Json doc = *store->get("customers", id);
            doc["outstandingBalance"] = owed;
            // What his open sales owe, as the postings keep it.
            doc["salesOwed"] = owed;
            doc["openSales"] = openBy[id];
            figures.set(layer->collection("customers").doc(id), doc);
            store->put("customers", id, doc);
        }
        const std::string updated = DateTime::local(2024, 12, 31).toIso();
        const Json vanDoc = figuresDoc(kBusiness, "s1", van, updated);
        figures.set(layer->collection(kVanStockCollection).doc(vanStockDocId(kBusiness, "s1")), vanDoc);
        // This id must equal the one postSale builds from business and salesman, or its lookup
        // finds no van and the sale is checked against the product's stock alone.
        store->put("van_stock", vanStockDocId(kBusiness, "s1"), vanDoc);
        const Json settings{{"commissionRate", 0.5}, {"minProfitMarginPercent", 6.5}};
        layer->doc("businesses/" + kBusiness + "/settings/commission").set(settings);
        store->put("settings", "commission_" + kBusiness, settings);
        figures.commit();
        store->exec("COMMIT");

        // One sale on each side before the timing, as a running program has
        // posted before: statements prepared, query indexes made.
        for (const SalesModel& s : makeSales("warm-", 2, 2025, 99)) {
            // Two sales are enough to run both paths: the first is a salesman's with half on
            // credit, touching van, commission and customer, and the second an owner's from the
            // godown, paid in full.
            service->createSale(s);
            store->postSale(s);
        }
    }
    // Drops the store, and with it the prepared statements, before the base class is torn down.
    ~Fixture() override { store.reset(); }
};

// Built on the first call, so the seeding runs when the first benchmark starts, ahead of its timed
// loop. Both sides then share the one instance.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// The next sale each side posts: the rounds below go on where the last stopped.
std::size_t layerNext = 0;
// Each side counts for itself, so both walk the same sales in the same order however the rounds
// alternate.
std::size_t rawNext = 0;

void BM_PostSale_Layer(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) f.service->createSale(f.sales[layerNext++ % f.sales.size()]);
    state.SetItemsProcessed(state.iterations());
}

void BM_PostSale_Raw(benchmark::State& state) {
    auto& f = fixture();
    // The rounds together post each sale once. Further iterations would wrap to sales already
    // posted, and postSale returns from those without writing.
    for (auto _ : state) f.store->postSale(f.sales[rawNext++ % f.sales.size()]);
    state.SetItemsProcessed(state.iterations());
}

// The sides take turns, a tenth of the sales at a time, so that a slow spell
// of a shared machine falls on both rather than on whichever ran then.
constexpr int kRounds = 10;
// Initializing this constant registers the benchmarks before main runs. It must stand below
// kSales, as constants of one source file that are set at run time are initialized in the order
// they are defined.
const int registered = [] {
    for (int round = 0; round < kRounds; ++round) {
        // The remainder is spread over the first rounds: 10,003 sales give three rounds of 1,001
        // and seven of 1,000. With fewer than ten sales the later rounds come out at 0 and are
        // skipped, since the library wants a positive iteration count.
        const int sales = kSales / kRounds + (round < kSales % kRounds ? 1 : 0);
        if (sales == 0) continue;
        benchmark::RegisterBenchmark("BM_PostSale_Layer", BM_PostSale_Layer)
            ->Arg(round)->Iterations(sales)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_PostSale_Raw", BM_PostSale_Raw)
            ->Arg(round)->Iterations(sales)->Unit(benchmark::kMicrosecond);
    }
    return kRounds;
}();

}  // namespace

int main(int argc, char** argv) {
    // As the program's own `main` does: both sides run under its allocator.
    tallyvo::tuneAllocator();
    // The two benchmark names must match those registered above, as they tell the reporter which
    // runs to compare.
    tallyvo::bench::RatioReporter reporter(
        "per sale after 100,000 earlier sales, layer / raw", 1.0,
        {{"PostSale", "BM_PostSale_Layer", "BM_PostSale_Raw"}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
