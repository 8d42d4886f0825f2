// The receivables pages and the receipt posting on a firm two years in
// (3,000 customers, 120,024 sales, 40,075 receipts, 2,000 returns, a
// second business beside it), each against hand-written SQLite in the same
// run that keeps the same running figure (what is still owed on a sale) and
// reads the same rows:
// - one customer's ledger (his 500 sales, 3,000 receipts and returns);
// - the ledger's customer list (every customer's balance, summed);
// - the outstanding ageing and the payment reminders as their first screen
//   shows them: the customers, each one's open sales' owed amounts summed
//   by age bucket (and counted) by the database, and for the reminders the
//   invoices of the first page of 40 customers;
// - a receipt of that customer, who holds 3,000 receipts already.
// Both sides build the rows with the same functions; what differs is the
// reading. Prints the service/raw ratios and the pages' peak memory.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "models/customer_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "platform/database/sqlite_document_db.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/receivables_book.h"
#include "services/sale_settlement.h"
#include "support/peak_memory.h"
#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"
#include "utils/customer_ledger.h"
#include "utils/receivables.h"

namespace {

using tallyvo::DateTime;
using tallyvo::bench::Doc;

// The customer count also bounds the random customer numbers drawn for sales, receipts and
// returns, so these always point at a seeded customer. It must stay above zero.
const int kCustomers = tallyvo::bench::scaled(3'000);
const int kSales = tallyvo::bench::scaled(120'024);
const int kReceipts = tallyvo::bench::scaled(40'075);
const int kReturns = tallyvo::bench::scaled(2'000);
// The business beside it holds a tenth as much.
constexpr int kBesideShare = 10;
// His receipts before the measured one.
const int kHisReceipts = tallyvo::bench::scaled(3'000);
// The customer whose ledger is read and who pays: an ordinary one.
const std::string kCustomer = "B1-c" + std::to_string(kCustomers / 2);
// A fixed "now" keeps the age buckets the same whatever day the benchmark is run.
const DateTime kNow = DateTime::local(2026, 1, 1);

// 3,650 days from 1 January 2016 end in late December 2025, so the drawn records fall before kNow
// and none is dated in the future.
DateTime someDay(std::mt19937& rng) { return tallyvo::bench::someMoment(rng, DateTime::local(2016, 1, 1), 3650); }

// Ten years of sales: a third paid, the rest partly or on credit.
tallyvo::SalesModel makeSale(std::mt19937& rng, const std::string& biz, int i) {
    // The shape, with its callbacks, is built at the first call and then copied for each sale,
    // because the business differs from call to call and the shared one is const. About a third of
    // the sales are paid in full; the others get between 0 and 999 in cash.
    static const tallyvo::bench::SaleShape shape = [] {
        tallyvo::bench::SaleShape s{
            .salesmen = 10, .customers = kCustomers, .drawnTotal = true, .status = true, .createdByRole = "salesman"};
        s.salesmanName = [](int) { return "Ram"; };
        s.customerName = [](int) { return "Shop"; };
        s.lines.productName = [](int p) { return "Product p" + std::to_string(p); };
        s.cash = [](std::mt19937& r, int, double total) {
            return r() % 3 == 0 ? total : static_cast<double>(r() % 1000);
        };
        return s;
    }();
    auto one = shape;
    one.businessId = biz;
    const DateTime when = someDay(rng);
    return tallyvo::bench::makeSale(rng, one, i, when);
}

// Customers are created on 1 December 2015, a month before the earliest sale or receipt can fall.
tallyvo::CustomerModel makeCustomer(std::mt19937& rng, const std::string& biz, int i) {
    return tallyvo::bench::makeCustomer(
        rng,
        {.businessId = biz, .outstandingRange = 20000, .creditLimit = 10000, .createdAt = DateTime::local(2015, 12, 1)},
        i);
}

// Holds the same books twice over: as documents that the service reads, and as tables with plain
// columns for the hand-written SQL. The customer whose ledger is read is kept aside here, so
// neither side's ledger timing includes fetching him.
struct Fixture : tallyvo::bench::BenchFixture {
    tallyvo::CustomerModel customer;
    int posted = 0;  // receipts posted by the measured runs, each side

    // The steps depend on each other: tables, then rows, then the settlement that works out what
    // is owed, then the copy of those figures into the raw columns, then the indexes over them.
    // Copying before settling would leave the raw side with nothing owed.
    Fixture() : BenchFixture("receivables") {
        createTables({"sales", "receipts", "sales_returns"}, "business_id TEXT, customer_id TEXT", "customer",
                     "business_id, customer_id");
        createTables({"customers"}, "business_id TEXT", "business", "business_id");

        // One generator with a fixed seed serves the customers, sales, receipts and returns in
        // turn, so a draw added anywhere changes the records after it.
        std::mt19937 rng(33);
        std::vector<Doc> docs;
        std::vector<Doc> customers;
        // A sale, receipt or return, filed under its customer.
        const auto add = [&](const char* collection, const auto& r) {
            // Works for any record with id, businessId, customerId and toJson. The customer id is
            // also stored beside the JSON, so that the raw side can filter on an indexed column
            // without parsing.
            docs.push_back({.collection = collection,
                            .id = r.id,
                            .businessId = r.businessId,
                            .data = r.toJson(),
                            .customerId = r.customerId});
        };
        // Two draws are made for each receipt: an amount from 100 to 999, then the day.
        const auto receipt = [&](const std::string& biz, const std::string& id, const std::string& customerId) {
            tallyvo::ReceiptModel r;
            r.id = id;
            r.businessId = biz;
            r.customerId = customerId;
            r.salesmanName = "Ram";
            r.amount = 100.0 + static_cast<double>(rng() % 900);
            r.receiptDate = someDay(rng);
            r.createdAt = r.receiptDate;
            add("receipts", r);
        };
        for (const char* b : tallyvo::bench::kBusinesses) {
            const std::string biz = b;
            // Dividing by the share gives the second business 12,002 sales, 4,007 receipts and 200
            // returns at full size. Customers are not divided, so both businesses have 3,000.
            const int share = biz == "B1" ? 1 : kBesideShare;
            for (int i = 0; i < kCustomers; ++i) {
                auto c = makeCustomer(rng, biz, i);
                // A copy, taken as the customer is made. buildCustomerLedger gets it on both
                // sides.
                if (c.id == kCustomer) customer = c;
                customers.push_back({"customers", c.id, biz, c.toJson()});
            }
            for (int i = 0; i < kSales / share; ++i) add("sales", makeSale(rng, biz, i));
            for (int i = 0; i < kReceipts / share; ++i)
                receipt(biz, biz + "-rcpt-" + std::to_string(i), biz + "-c" + std::to_string(rng() % kCustomers));
            for (int i = 0; i < kReturns / share; ++i) {
                tallyvo::SalesReturnModel r;
                r.id = biz + "-ret-" + std::to_string(i);
                r.businessId = biz;
                r.returnNumber = "RET-" + std::to_string(i);
                r.customerId = biz + "-c" + std::to_string(rng() % kCustomers);
                r.returnDate = someDay(rng);
                r.totalReturnAmount = 200;
                r.returnReason = "damaged";
                // Every second return is refunded in cash. The raw balance query takes off only
                // those marked adjust_balance, so both kinds are needed to exercise its filter.
                r.refundMethod = i % 2 ? "cash" : "adjust_balance";
                r.createdAt = r.returnDate;
                add("sales_returns", r);
            }
        }
        // This customer is a busy one: a sale a week, and his receipts.
        for (int i = 0; i < 500; ++i) {
            // The index goes on from kSales, so these sales do not repeat an index used in the
            // loop above. The customer drawn by makeSale is then replaced with the one under test.
            auto s = makeSale(rng, "B1", kSales + i);
            s.customerId = kCustomer;
            add("sales", s);
        }
        // The "B1-his-" ids cannot meet the "B1-rcpt-" ids of the random receipts.
        for (int i = 0; i < kHisReceipts; ++i) receipt("B1", "B1-his-" + std::to_string(i), kCustomer);
        // Customers are seeded apart from the rest because their table has no customer_id column.
        seed(customers, "id, business_id, data", &Doc::id, &Doc::businessId);
        seed(docs, "id, business_id, customer_id, data", &Doc::id, &Doc::businessId, &Doc::customerId);

        // The running figures, settled once from the history as the first
        // page read does; the raw side keeps the same figures in columns of its own.
        tallyvo::sale_settlement::rebuildSettlements(*layer, "B1");
        // The new columns start as NULL. Settled sales and the second business's rows are never
        // filled in below, and since NULL > 0 is not true, they stay out of the open-sales queries
        // and the partial indexes.
        exec("ALTER TABLE sales ADD COLUMN owed REAL");
        exec("ALTER TABLE sales ADD COLUMN sale_date TEXT");
        exec("ALTER TABLE customers ADD COLUMN opening_owed REAL");
        exec("ALTER TABLE customers ADD COLUMN credit_left REAL");
        // One transaction around the many updates, so that they are not each synced to disk alone.
        exec("BEGIN");
        sqlite3_stmt* owed = prepare("UPDATE sales SET owed=?2, sale_date=?3 WHERE id=?1");
        // Only open sales are visited, and each brings over two figures: the amount owed and the
        // date, which the ageing query needs as a column to pick its ranges.
        layer->collection("sales").where("businessId", "==", "B1").where("owedAmount", ">", 0).forEach(
            [&](const tallyvo::DocumentSnapshot& d) {
                bind(owed, 1, d.id());
                sqlite3_bind_double(owed, 2, d.data().at("owedAmount").get<double>());
                bind(owed, 3, d.data().at("saleDate").get<std::string>());
                sqlite3_step(owed);
                sqlite3_reset(owed);
            });
        sqlite3_finalize(owed);
        // A customer document without one of these figures counts as 0, so after this step B1's
        // customers hold a number in both columns.
        sqlite3_stmt* open = prepare("UPDATE customers SET opening_owed=?2, credit_left=?3 WHERE id=?1");
        layer->collection("customers").where("businessId", "==", "B1").forEach([&](const tallyvo::DocumentSnapshot& d) {
            bind(open, 1, d.id());
            sqlite3_bind_double(open, 2, d.data().value("openingOwed", 0.0));
            sqlite3_bind_double(open, 3, d.data().value("creditLeft", 0.0));
            sqlite3_step(open);
            sqlite3_reset(open);
        });
        sqlite3_finalize(open);
        exec("COMMIT");
        // The partial indexes hold open sales only, so they stay small beside the full history.
        // SQLite uses one only when the query itself implies owed > 0, so that condition must stay
        // in the statements below. The index by date also carries customer_id and owed, which lets
        // the bucket sums be answered without visiting the table.
        exec("CREATE INDEX sales_open ON sales(business_id, customer_id, owed) WHERE owed > 0");
        exec("CREATE INDEX sales_owed ON sales(business_id, owed) WHERE owed > 0");
        exec("CREATE INDEX sales_owed_age ON sales(business_id, sale_date, customer_id, owed) WHERE owed > 0");
        // Comes last, so that the statistics cover the new indexes as well as the rows.
        exec("ANALYZE");
    }
};

// Built at the first call and then shared, which keeps seeding out of the timings. Receipts posted
// by the last two benchmarks stay in it.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Filled while the benchmarks run and printed by main afterwards.
std::map<std::string, double>& peaks() {
    static std::map<std::string, double> m;
    return m;
}
// Runs `work` once outside the timing and records how far it raised memory.
template <class F>
void measurePeak(const std::string& name, F work) {
    // The library may call a benchmark function several times while it settles on an iteration
    // count, so the highest rise is kept. A new name starts at 0.
    peaks()[name] = std::max(peaks()[name], tallyvo::bench::peakRiseMb(work));
}

void BM_Ledger_Service(benchmark::State& state) {
    auto& f = fixture();
    tallyvo::SalesQuery sq;
    sq.customerId = kCustomer;
    tallyvo::ReceiptQuery rq;
    rq.customerId = kCustomer;
    // The query shapes' indexes exist before timing, as they would in use.
    f.service->getSales(sq);
    f.service->getReceipts(rq);
    f.service->getSalesReturns(kCustomer);
    std::size_t n = 0;
    double closing = 0;
    for (auto _ : state) {
        // Three reads, each narrowed to the one customer, feed the builder that the raw side uses
        // as well.
        const auto rows = tallyvo::buildCustomerLedger(f.customer, f.service->getSales(sq), f.service->getReceipts(rq),
                                                       f.service->getSalesReturns(kCustomer));
        n = rows.size();
        // The last row's balance is the closing one, or 0 for an empty ledger. Both sides report
        // it, so a difference in what they read would show in the counters.
        closing = rows.empty() ? 0 : rows.back().balance;
    }
    state.counters["rows"] = static_cast<double>(n);
    state.counters["closing"] = closing;
}

void BM_Ledger_Raw(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* sales = f.prepare("SELECT data FROM sales WHERE business_id=?1 AND customer_id=?2");
    sqlite3_stmt* receipts = f.prepare("SELECT data FROM receipts WHERE business_id=?1 AND customer_id=?2");
    sqlite3_stmt* returns = f.prepare("SELECT data FROM sales_returns WHERE business_id=?1 AND customer_id=?2");
    // Bound once, outside the timing: resetting a statement in SQLite keeps its bindings, so they
    // hold for each pass.
    for (auto* st : {sales, receipts, returns}) {
        Fixture::bind(st, 1, "B1");
        Fixture::bind(st, 2, kCustomer);
    }
    std::size_t n = 0;
    double closing = 0;
    for (auto _ : state) {
        // The transaction gives the three reads one view of the database and spares SQLite
        // starting a read transaction for each.
        f.exec("BEGIN");
        const auto s = f.rows<tallyvo::SalesModel>(sales);
        const auto r = f.rows<tallyvo::ReceiptModel>(receipts);
        const auto ret = f.rows<tallyvo::SalesReturnModel>(returns);
        f.exec("COMMIT");
        const auto rows = tallyvo::buildCustomerLedger(f.customer, s, r, ret);
        n = rows.size();
        closing = rows.empty() ? 0 : rows.back().balance;
    }
    for (auto* st : {sales, receipts, returns}) sqlite3_finalize(st);
    state.counters["rows"] = static_cast<double>(n);
    state.counters["closing"] = closing;
}

// The ledger's customer list: every customer with his balance.
void BM_LedgerList_Service(benchmark::State& state) {
    auto& f = fixture();
    // A first, untimed call, so that whatever it sets up counts neither towards the time nor
    // towards the memory measured below.
    f.service->getCustomerBalances(f.service->getCustomers());
    double total = 0;
    // The same closure is used for the memory measurement and the timed loop, so both figures
    // describe the same work. The total is cleared inside it, or it would grow with each pass.
    const auto work = [&] {
        const auto customers = f.service->getCustomers();
        total = 0;
        for (const auto& [id, b] : f.service->getCustomerBalances(customers)) total += b;
    };
    measurePeak("LedgerList", work);
    for (auto _ : state) work();
    state.counters["total"] = total;
}

void BM_LedgerList_Raw(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* customers = f.prepare("SELECT data FROM customers WHERE business_id='B1'");
    // Yields up to three rows a customer, already signed: credit sales add, receipts take off, and
    // returns take off when refunded against the balance. With an opening 1,000, credit of 500,
    // receipts of 300 and such a return of 200, the balance is 1,000 again.
    sqlite3_stmt* sums = f.prepare(
        "SELECT customer_id, SUM(json_extract(data, '$.creditAmount')) FROM sales WHERE business_id='B1' GROUP BY "
        "customer_id UNION ALL SELECT customer_id, -SUM(json_extract(data, '$.amount')) FROM receipts WHERE "
        "business_id='B1' GROUP BY customer_id UNION ALL SELECT customer_id, -SUM(json_extract(data, "
        "'$.totalReturnAmount')) FROM sales_returns WHERE business_id='B1' AND json_extract(data, '$.refundMethod')"
        "='adjust_balance' GROUP BY customer_id");
    double total = 0;
    for (auto _ : state) {
        f.exec("BEGIN");
        const auto c = f.rows<tallyvo::CustomerModel>(customers);
        std::map<std::string, double> balance;
        // Starting from the opening balance also keeps customers with no movements in the list.
        for (const auto& x : c) balance[x.id] = x.openingBalance;
        while (sqlite3_step(sums) == SQLITE_ROW) {
            const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(sums, 0));
            // A sum whose customer id is missing or unknown is left out and does not create a new
            // entry. The null check is needed because a std::string cannot be made from a null
            // pointer.
            const auto it = balance.find(id ? id : "");
            if (it != balance.end()) it->second += sqlite3_column_double(sums, 1);
        }
        sqlite3_reset(sums);
        f.exec("COMMIT");
        total = 0;
        for (const auto& [id, b] : balance) total += b;
    }
    sqlite3_finalize(customers);
    sqlite3_finalize(sums);
    state.counters["total"] = total;
}

// The first screens of the ageing and the reminders. The service: the
// database's sums (readOwedSummary), and the reminders' first page of
// invoices (readOwedBook). The hand-written side: the customers with their
// kept opening figure, and the owed amounts summed per customer and age
// bucket over a partial index of the open sales by date.
constexpr std::size_t kFirstPage = 40;

// Makes two passes: the customers with their opening debt, then one grouped query for each of the
// four age buckets. Both statements are left reset, so the caller can use them again on the next
// pass.
tallyvo::receivables::OwedSummary rawSummary(sqlite3_stmt* customers, sqlite3_stmt* buckets) {
    tallyvo::receivables::OwedSummary out;
    while (sqlite3_step(customers) == SQLITE_ROW) {
        auto c = tallyvo::CustomerModel::fromJson(
            tallyvo::Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(customers, 0))));
        const double owed = sqlite3_column_double(customers, 1);
        // The test avoids creating an entry for a customer who owes no opening amount; indexing
        // the map would add one.
        if (owed > 0) out.owed[c.id].opening = owed;
        out.customers.push_back(std::move(c));
    }
    sqlite3_reset(customers);
    const auto ago = [](int days) { return kNow.addMicros(-days * DateTime::kMicrosPerDay).toIso(); };
    // Bucket b takes dates after edge[b + 1] up to and including edge[b]. With kNow at 1 January
    // 2026 the inner edges are 1 December, 1 November and 2 October 2025, so a sale of 15 November
    // lands in bucket 1. One dated exactly on an edge goes to the older bucket. The empty string
    // sorts before any date and leaves the last bucket open-ended.
    const std::string edge[5] = {"9999", ago(31), ago(61), ago(91), ""};  // "9999" after every date
    for (int b = 0; b < 4; ++b) {
        tallyvo::bench::BenchFixture::bind(buckets, 1, edge[b + 1]);
        tallyvo::bench::BenchFixture::bind(buckets, 2, edge[b]);
        while (sqlite3_step(buckets) == SQLITE_ROW) {
            // Adds to the entry made for an opening debt, or makes one. The same customer can turn
            // up in each of the four buckets, so the invoice count is summed across them.
            auto& owed = out.owed[reinterpret_cast<const char*>(sqlite3_column_text(buckets, 0))];
            owed.sales[b] += sqlite3_column_double(buckets, 1);
            owed.invoices += sqlite3_column_int64(buckets, 2);
        }
        sqlite3_reset(buckets);
    }
    return out;
}

// Reads the customers and their open sales one id at a time with two prepared statements, so the
// cost follows the number of ids asked for and not the size of the business.
tallyvo::receivables::OpenBook rawInvoices(const std::vector<std::string>& ids, sqlite3_stmt* customer,
                                           sqlite3_stmt* open) {
    tallyvo::receivables::OpenBook book;
    for (const auto& id : ids) {
        tallyvo::bench::BenchFixture::bind(customer, 1, id);
        if (sqlite3_step(customer) == SQLITE_ROW) {
            book.customers.push_back(tallyvo::CustomerModel::fromJson(
                tallyvo::Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(customer, 0)))));
            // An opening debt is entered only when something is still owed on it.
            if (sqlite3_column_double(customer, 1) > 0) book.openingOwed[id] = sqlite3_column_double(customer, 1);
        }
        sqlite3_reset(customer);
        tallyvo::bench::BenchFixture::bind(open, 1, id);
        while (sqlite3_step(open) == SQLITE_ROW) {
            auto s = tallyvo::SalesModel::fromJson(
                tallyvo::Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(open, 0))));
            // The sale is parsed whole, but its lines are dropped before it is kept, so the book
            // does not hold them in memory.
            s.lineItems.clear();
            book.sales.push_back({std::move(s), sqlite3_column_double(open, 1)});
        }
        sqlite3_reset(open);
    }
    // The sales were gathered customer by customer, so they are sorted here into one list, newest
    // first. The id settles equal dates, which makes the order the same on each run.
    std::sort(book.sales.begin(), book.sales.end(), [](const auto& a, const auto& b) {
        return a.sale.saleDate != b.sale.saleDate ? a.sale.saleDate > b.sale.saleDate : a.sale.id > b.sale.id;
    });
    return book;
}

// Answers "no date" for any id, so the reminder rows on both sides are built without that lookup
// costing anything.
const auto kNever = [](const std::string&) -> std::optional<DateTime> { return std::nullopt; };

// The reminders' rows with the first page's invoices; their total due.
template <class ReadBook>
double remindersFirstPage(const tallyvo::receivables::OwedSummary& summary, ReadBook readBook) {
    // The rows for the whole business come from the sums alone. Invoices are then read for the
    // first 40 at most, in a single call for all the ids that still need them.
    auto rows = tallyvo::receivables::buildReminderRows(summary, kNever, kNow);
    std::vector<std::string> first;
    for (std::size_t i = 0; i < rows.size() && i < kFirstPage; ++i)
        if (!rows[i].invoicesRead) first.push_back(rows[i].customerId);
    const auto book = readBook(first);
    // Must use the same limit and test as the loop above: a row filled here without its id having
    // been asked for would find no invoices in the book.
    for (std::size_t i = 0; i < rows.size() && i < kFirstPage; ++i)
        if (!rows[i].invoicesRead) tallyvo::receivables::fillInvoices(rows[i], book);
    // The figures are taken over the full set of rows and not just the first page, so both sides
    // can be compared on one total.
    return tallyvo::receivables::reminderFigures(rows, kNow).totalDue;
}

// Runs a first screen once untimed, then once for its memory, then in the timed loop. `build`
// turns the sums into the page's total, so the ageing and the reminders differ only in that
// function.
template <class Build>
void firstScreenService(benchmark::State& state, const char* name, Build build) {
    auto& f = fixture();
    double total = 0;
    const auto work = [&] { total = build(f, tallyvo::readOwedSummary(*f.service, kNow)); };
    work();
    measurePeak(name, work);
    for (auto _ : state) work();
    state.counters["total"] = total;
}

// The raw counterpart prepares its two statements once, outside the timing, and takes no memory
// reading.
template <class Build>
void firstScreenRaw(benchmark::State& state, Build build) {
    auto& f = fixture();
    sqlite3_stmt* customers = f.prepare("SELECT data, opening_owed FROM customers WHERE business_id='B1'");
    sqlite3_stmt* buckets = f.prepare(
        "SELECT customer_id, sum(owed), count(*) FROM sales WHERE business_id='B1' AND owed > 0 AND sale_date > ?1 "
        "AND sale_date <= ?2 GROUP BY customer_id");
    double total = 0;
    for (auto _ : state) {
        // The transaction also covers `build`, so the invoices that remindersRaw reads belong to
        // the same view of the data as the sums.
        f.exec("BEGIN");
        total = build(f, rawSummary(customers, buckets));
        f.exec("COMMIT");
    }
    for (auto* st : {customers, buckets}) sqlite3_finalize(st);
    state.counters["total"] = total;
}

// Needs nothing beyond the sums, so the raw benchmark passes this same function; the fixture
// parameter is there to fit the call made by both runners.
double agingService(Fixture&, const tallyvo::receivables::OwedSummary& summary) {
    return tallyvo::receivables::buildAgingReport(summary, kNow).grandTotal;
}
double remindersService(Fixture& f, const tallyvo::receivables::OwedSummary& summary) {
    return remindersFirstPage(summary, [&](const std::vector<std::string>& ids) { return tallyvo::readOwedBook(*f.service, ids); });
}
double remindersRaw(Fixture& f, const tallyvo::receivables::OwedSummary& summary) {
    // Unlike the summary's statements, these are prepared and finalized inside each pass, so that
    // cost is part of the raw time.
    sqlite3_stmt* customer = f.prepare("SELECT data, opening_owed FROM customers WHERE id=?1");
    sqlite3_stmt* open = f.prepare("SELECT data, owed FROM sales WHERE business_id='B1' AND customer_id=?1 AND owed > 0");
    const double total =
        remindersFirstPage(summary, [&](const std::vector<std::string>& ids) { return rawInvoices(ids, customer, open); });
    sqlite3_finalize(customer);
    sqlite3_finalize(open);
    return total;
}

void BM_Aging_Service(benchmark::State& state) { firstScreenService(state, "Aging", agingService); }
void BM_Aging_Raw(benchmark::State& state) { firstScreenRaw(state, agingService); }
void BM_Reminders_Service(benchmark::State& state) { firstScreenService(state, "Reminders", remindersService); }
void BM_Reminders_Raw(benchmark::State& state) { firstScreenRaw(state, remindersRaw); }

// A receipt of the customer with 3,000 receipts: the posting settles it on
// his open sales only.
tallyvo::ReceiptModel nextReceipt(Fixture& f, const std::string& side) {
    // A receipt names no sales of its own, so linkedSaleIds stays at its default. At 5 a receipt,
    // a sale owing 700 takes 140 of them to clear, so the customer's open sales change little
    // during the run.
    tallyvo::ReceiptModel r;
    r.id = side + "-next-" + std::to_string(f.posted);
    r.businessId = "B1";
    r.customerId = kCustomer;
    r.customerName = "Shop";
    r.salesmanName = "Ram";
    r.amount = 5;
    r.receiptDate = kNow;
    r.createdAt = kNow;
    return r;
}

void BM_Receipt_Service(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        // The counter lives in the fixture and not in this function, so the ids go on from where
        // they were when the library calls the benchmark again.
        ++f.posted;
        if (!f.service->createReceipt(nextReceipt(f, "svc"))) state.SkipWithError("receipt not posted");
    }
}

void BM_Receipt_Raw(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* customer = f.prepare("SELECT data, opening_owed, credit_left FROM customers WHERE id=?1");
    sqlite3_stmt* open = f.prepare(
        "SELECT id, data, owed FROM sales WHERE business_id='B1' AND customer_id=?1 AND owed > 0");
    sqlite3_stmt* setOwed = f.prepare("UPDATE sales SET owed=?2 WHERE id=?1");
    sqlite3_stmt* setCustomer = f.prepare("UPDATE customers SET data=?2, opening_owed=?3, credit_left=?4 WHERE id=?1");
    sqlite3_stmt* insert = f.prepare("INSERT INTO receipts(id, business_id, customer_id, data) VALUES(?1, 'B1', ?2, ?3)");
    int n = 0;
    for (auto _ : state) {
        const tallyvo::ReceiptModel r = nextReceipt(f, "raw" + std::to_string(++n));
        // IMMEDIATE takes the write lock before the first read, so no other writer can change the
        // owed amounts between reading them here and updating them below.
        f.exec("BEGIN IMMEDIATE");
        Fixture::bind(customer, 1, kCustomer);
        if (sqlite3_step(customer) != SQLITE_ROW) state.SkipWithError("no customer");
        auto doc = tallyvo::Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(customer, 0)));
        tallyvo::settlement::RunningAccount account;
        double opening = sqlite3_column_double(customer, 1);
        account.creditLeft = sqlite3_column_double(customer, 2);
        sqlite3_reset(customer);
        // The opening debt joins the open sales as an entry with an empty sale id, the mark by
        // which the sort and the loop below recognise it.
        if (opening > 0) account.open.push_back({"", DateTime(), opening});
        Fixture::bind(open, 1, kCustomer);
        while (sqlite3_step(open) == SQLITE_ROW) {
            // The date comes from the parsed sale, while the owed amount comes from its column,
            // where it is kept up to date.
            const auto s = tallyvo::SalesModel::fromJson(
                tallyvo::Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(open, 1))));
            account.open.push_back({s.id, s.saleDate, sqlite3_column_double(open, 2)});
        }
        sqlite3_reset(open);
        // Puts the opening debt first and then the sales from oldest to newest; sales of the same
        // moment keep the order in which they were read.
        std::stable_sort(account.open.begin(), account.open.end(), [](const auto& a, const auto& b) {
            if (a.saleId.empty() != b.saleId.empty()) return a.saleId.empty();
            return a.date < b.date;
        });
        // Notes what each debt stood at before the payment, because setOwed stores a new balance
        // and not a difference: 700 owed with 5 paid is written as 695.
        std::map<std::string, double> before;
        for (const auto& d : account.open) before[d.saleId] = d.owed;
        for (const auto& m : tallyvo::settlement::pay(account, r.amount, r.linkedSaleIds)) {
            // A payment on the opening debt has no sale row to update. It is taken off the local
            // figure, which goes into the customer's row further down.
            if (m.saleId.empty()) {
                opening -= m.paid;
                continue;
            }
            Fixture::bind(setOwed, 1, m.saleId);
            sqlite3_bind_double(setOwed, 2, before[m.saleId] - m.paid);
            sqlite3_step(setOwed);
            sqlite3_reset(setOwed);
        }
        // Held at zero, so a receipt of 5 against a balance of 3 leaves 0 and not -2.
        doc["outstandingBalance"] = std::max(0.0, doc.value("outstandingBalance", 0.0) - r.amount);
        Fixture::bind(setCustomer, 1, kCustomer);
        Fixture::bind(setCustomer, 2, doc.dump());
        sqlite3_bind_double(setCustomer, 3, opening);
        // Read after pay() has worked on the account, so it is the credit left once this receipt
        // is settled.
        sqlite3_bind_double(setCustomer, 4, account.creditLeft);
        sqlite3_step(setCustomer);
        sqlite3_reset(setCustomer);
        Fixture::bind(insert, 1, r.id);
        Fixture::bind(insert, 2, kCustomer);
        Fixture::bind(insert, 3, r.toJson().dump());
        sqlite3_step(insert);
        sqlite3_reset(insert);
        // The sales, the customer's figures and the receipt become visible together, so the
        // running figures and the history agree.
        f.exec("COMMIT");
    }
    // The five statements were prepared before the loop and reset inside it, so neither preparing
    // nor finalizing them is timed.
    for (auto* st : {customer, open, setOwed, setCustomer, insert}) sqlite3_finalize(st);
}

BENCHMARK(BM_Ledger_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ledger_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerList_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerList_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aging_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aging_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reminders_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reminders_Raw)->Unit(benchmark::kMillisecond);
// Registered last because they write: each posting adds to the receipts and lowers what is owed,
// which would change the rows and totals of the pages timed above if it ran before them.
BENCHMARK(BM_Receipt_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Receipt_Raw)->Unit(benchmark::kMillisecond);

}  // namespace

// The pairs are matched by benchmark name, so a renamed function must be renamed here as well.
int main(int argc, char** argv) {
    tallyvo::bench::RatioReporter reporter("service / raw", 3.0,
                                           {{"Ledger", "BM_Ledger_Service", "BM_Ledger_Raw"},
                                            {"LedgerList", "BM_LedgerList_Service", "BM_LedgerList_Raw"},
                                            {"Aging", "BM_Aging_Service", "BM_Aging_Raw"},
                                            {"Reminders", "BM_Reminders_Service", "BM_Reminders_Raw"},
                                            {"Receipt", "BM_Receipt_Service", "BM_Receipt_Raw"}});
    // The result is held until the memory lines are printed, as the peaks are known only after the
    // run. A page that was not run has no entry and prints no line.
    const int rc = tallyvo::bench::runBenchmarks(argc, argv, reporter);
    for (const auto& [name, mb] : peaks()) std::printf("peak memory rise %s: %.1f MB\n", name.c_str(), mb);
    return rc;
}
