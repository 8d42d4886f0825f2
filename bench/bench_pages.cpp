// The first view of the sales-side pages over a firm two years in (300
// products, 3,000 customers, 12 salesmen, 120,024 sales of 1 to 8 lines,
// 40,075 receipts, 2,000 returns, 1,620 purchases, 3,000 expenses, 11,977
// trips; support/bench_firm.h): what each screen reads and works out before
// it shows its first figures, against hand-written SQLite computing the
// same from its own tables in one run.
//   RecentTransactions: the feed's first page (the newest 40 of all kinds
//     merged), which the owner's feed shows first; FeedTotals: its chip
//     counts and totals, which follow; "RecentTransactionsWhole" is the
//     feed read whole, as it was.
//   SalesReturns: the count, the total and the first page of returns.
//   Dashboard: the year's figures, best customers and products included
//     (the months' kept figures); "DashboardLinesPass" adds the best
//     products from the year's sale lines, as they were read before.
//   SalesList: the office's month (summary, first page, products).
//   PriceHistory: the product list, then one product's sale and purchase
//     lines and the figures over them (the service reads the product's
//     kept lines by their index; the baseline finds its lines in every sale).
//   Expenses: the count, the total and the first page of expenses.
//   SalesmanHome: one salesman's figures (his sales since the earlier of
//     the previous month's start and 30 days ago, his customers).
//   MyCustomers: the salesman's customers he sold to, with their balances
//     and his sales' count, total and latest date by customer
//     ("MyCustomersWhole": every sale of his read whole, as it was).
//   ProductProfit: every product's units, revenue and profit less returns
//     (the products' kept sold figures and what returns took back, kept by product),
//     against every sale read and summed by hand.
//   PaymentReminders: the office's reminders as they first show (what
//     each customer still owes, summed by the database from the running
//     figures, and the first page's invoices).
//   TripReports: the office's trip report of the last 30 days (the
//     month's trips given the sales their salesman made while they ran).
//   ProductProfile: one product's header figures, stock totals and the
//     first 100 rows of its stock ledger with their running balances (the
//     product's kept lines paged by date and summed where they lie; the
//     baseline finds its lines in every sale and builds the whole ledger).
//   SalesReturnEntry: the newest 100 sales the return's picker opens with;
//     SalesReturnSearch: a customer's name typed into it (the newest few
//     hundred searched, older sales by the customers' and invoice
//     numbers' indexes), against every sale searched as the picker did.
//   ExportYearDetail: a year's item-wise export written a sale at a time
//     (the save dialog comes first, so this is what follows it), against
//     the year read whole and turned into text.
// Prints each ratio and the peak rise of resident memory of each variant,
// and what each page's first opening took on the fresh firm (its indexes
// made first, as a restore makes them).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "models/expense_model.h"
#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "models/trip_model.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/reports/dashboard_figures.h"
#include "screens/reports/product_profit_figures.h"
#include "screens/sales/recent_transactions_rules.h"
#include "screens/reports/data_export_sets.h"
#include "screens/reports/trip_report_figures.h"
#include "screens/reports/van_stock_figures.h"
#include "screens/salesman/salesman_home_rules.h"
#include "screens/salesman/salesman_list_rules.h"
#include "screens/sales/sales_list_rules.h"
#include "screens/sales/sales_return_rules.h"
#include "utils/price_history.h"
#include "utils/product_ledger.h"
#include "models/user_model.h"
#include "utils/customer_ledger.h"
#include "utils/customer_rules.h"
#include "utils/receipt_rules.h"
#include "utils/receivables.h"
#include "utils/supplier_ledger.h"
#include "services/customer_ledger_pages.h"
#include "services/day_figures.h"
#include "services/expenses_by_page.h"
#include "services/statement_service.h"
#include "services/feed_by_page.h"
#include "services/firestore_service.h"
#include "services/index_shapes.h"
#include "services/period.h"
#include "services/product_ledger_pages.h"
#include "services/product_price_lines.h"
#include "services/sale_search.h"
#include "services/receivables_book.h"
#include "services/sale_settlement.h"
#include "utils/sale_draft.h"
#include "services/returns_by_page.h"
#include "services/sales_by_page.h"
#include "support/bench_firm.h"
#include "support/bench_fixture.h"
#include "support/bench_size.h"
#include "support/peak_memory.h"
#include "support/ratio_reporter.h"

namespace {

using namespace tallyvo;
namespace feed = tallyvo::feed;
namespace dashboard = tallyvo::dashboard;

// Seeds one firm, opens its pages once, then times what each page reads through the service and
// through hand-written SQL. The shared Fixture is built on first use, and the benchmarks wrap
// their work in measurePeak, so one loop yields both time and memory. Many raw variants pass their
// rows to the same figure functions as the service side, which leaves the reading as the main
// difference. Some pages need preparation that changes the data: rawCustomerIndexes,
// rawOwedColumns and nameTripSales, each before the loops that rely on it. The results gather in
// static maps that main prints after the run.
constexpr int kPage = 40;

// Keyed by the printed name, such as "Expenses raw". The map lives inside a function so that it
// exists on first use, and main reads it after the benchmarks have ended.
std::map<std::string, double>& peaks() {
    static std::map<std::string, double> m;
    return m;
}
// Keeps the largest rise seen under a name over all iterations, including the trial runs Google
// Benchmark makes to settle its iteration count. A new entry starts at 0, so a negative rise is
// kept as 0. It is called inside the timed loops, so what the measuring itself costs falls on both
// sides.
template <class F>
void measurePeak(const std::string& name, F work) {
    const double rise = bench::peakRiseMb(work);
    peaks()[name] = std::max(peaks()[name], rise);
}

// The firm's product lines are written as a restore writes them (the
// postings keep them for every record after), timed once.
double& linesRebuildMs() {
    static double ms = 0;
    return ms;
}

// Set by the Fixture constructor. It stays 0 when a filter selects no benchmark and the fixture is
// never built.
double& dayFiguresMs() {
    static double ms = 0;
    return ms;
}

double& indexesMs() {
    static double ms = 0;
    return ms;
}

// Prepares the firm in a fixed order: records, then indexes, then product lines, then day and
// month figures. The last three are derived from the records, so the seeding has to come first,
// and each of them is timed separately for main to print.
struct Fixture : bench::BenchFixture {
    bench::FirmSeeded firm;
    Fixture() : BenchFixture("pages") {
        firm = bench::seedFirm(*this);
        // The indexes a restore makes before its firm's pages open, timed once.
        const auto made = std::chrono::steady_clock::now();
        // Done before the two rebuilds below, so that their times leave out the making of these
        // indexes.
        prepareIndexes(*layer);
        indexesMs() = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - made).count();
        const auto start = std::chrono::steady_clock::now();
        // The price history and the product profile read these lines on the service side. With
        // none written they would time an empty read, so the run stops here instead.
        if (rebuildProductLines(*service) == 0) throw std::runtime_error("no product lines were written");
        linesRebuildMs() = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The day and month figures, as a restore works them out.
        const auto days = std::chrono::steady_clock::now();
        // Works from the seeded records, so it has to run again if the seeding is ever moved below
        // it.
        day_figures::rebuildDays(*service);
        dayFiguresMs() = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - days).count();
    }
    // The year of the firm's last date, not of the system clock. The dashboard and the export take
    // it as the current year, so their figures do not depend on when the benchmark runs.
    int year() const { return firm.until.year(); }
};

// Declared here because fixture() calls it, while its body uses helpers defined all the way down
// to the end of the namespace.
void warmUp(Fixture& f);

// What each page's first opening took on the fresh firm, in milliseconds.
std::map<std::string, double>& firstOpenings() {
    static std::map<std::string, double> m;
    return m;
}
// Stores a single run under the name, and a second call with the same name would replace the
// first. It is meant for work that has not run on this database before.
template <class F>
void timeFirst(const std::string& name, F work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    firstOpenings()[name] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The firm, each page opened once on both sides first: the embedded back
// end makes a query shape's index the first time it runs (once in a
// database's life), and both sides' files are read into memory.
Fixture& fixture() {
    static std::unique_ptr<Fixture> f;
    if (!f) {
        // The pointer is set before warmUp runs, so the fixture already counts as made while the
        // pages are opened. If the constructor throws, the pointer stays null and the next call
        // tries again.
        f = std::make_unique<Fixture>();
        warmUp(*f);
    }
    return *f;
}

// ---- Raw helpers ----------------------------------------------------------------------------

struct CountSum {
    std::int64_t count = 0;
    double sum = 0;
};

// Counts a business's rows and sums one JSON field in a single scan. Table and field are joined
// into the SQL because names cannot be bound as parameters, so they have to be fixed names from
// this code.
CountSum rawCountSum(Fixture& f, const std::string& table, const std::string& field) {
    // total() gives 0.0 when there are no rows, where sum() would give NULL. Text that does not
    // look like a number adds 0, which lets warmUp pass "id" just to have the rows read.
    sqlite3_stmt* st = f.prepare("SELECT count(*), total(json_extract(data, '$." + field + "')) FROM " + table +
                                 " WHERE business_id = ?1");
    f.bind(st, 1, "B1");
    CountSum out;
    if (sqlite3_step(st) == SQLITE_ROW) out = {sqlite3_column_int64(st, 0), sqlite3_column_double(st, 1)};
    sqlite3_finalize(st);
    return out;
}

// Reads the newest rows of one table as models. The id breaks ties between equal dates, so the
// same rows make up the page on every run.
template <class R>
std::vector<R> rawNewest(Fixture& f, const std::string& table, int limit) {
    sqlite3_stmt* st = f.prepare("SELECT data FROM " + table +
                                 " WHERE business_id = ?1 ORDER BY date DESC, id DESC LIMIT " + std::to_string(limit));
    f.bind(st, 1, "B1");
    auto out = f.rows<R>(st);
    sqlite3_finalize(st);
    return out;
}

// Reads the rows between two moments, both bounds included, newest first. The dates are compared
// as text, so dateText has to give the same form as the seeded date column.
template <class R>
std::vector<R> rawBetween(Fixture& f, const std::string& table, const DateTime& from, const DateTime& to) {
    sqlite3_stmt* st = f.prepare("SELECT data FROM " + table +
                                 " WHERE business_id = ?1 AND date >= ?2 AND date <= ?3 ORDER BY date DESC, id DESC");
    f.bind(st, 1, "B1");
    f.bind(st, 2, dateText(from));
    f.bind(st, 3, dateText(to));
    auto out = f.rows<R>(st);
    sqlite3_finalize(st);
    return out;
}

// ---- Recent transactions --------------------------------------------------------------------

// The feed's first page, which shows first; its counts and totals follow.
void BM_RecentTransactions_Service(benchmark::State& state) {
    auto& f = fixture();
    std::vector<feed::TransactionItem> items;
    for (auto _ : state) {
        measurePeak("RecentTransactions service", [&] {
            // The pager is made anew in every iteration, so each one reads the first page and not
            // the one after it.
            FeedPages pages(feed::kindsOf("All"));
            items.clear();
            for (const auto& r : pages.next(*f.service, kPage)) items.push_back(feed::fromRecord(r));
        });
    }
    // A short page would make the service look fast for the wrong reason, so the result is marked
    // as an error instead of being reported.
    if (items.size() != static_cast<std::size_t>(kPage)) state.SkipWithError("the first page is short");
}

void BM_RecentTransactions_Raw(benchmark::State& state) {
    auto& f = fixture();
    std::vector<feed::TransactionItem> items;
    for (auto _ : state) {
        measurePeak("RecentTransactions raw", [&] {
            // Forty rows of each kind are enough: even if the newest 40 of the merged feed were
            // all sales, they would be among the 40 newest sales. So at most 160 records are read,
            // merged and cut back to 40.
            items = feed::buildFeed(rawNewest<SalesModel>(f, "sales", kPage),
                                    rawNewest<PurchaseModel>(f, "purchases", kPage),
                                    rawNewest<ReceiptModel>(f, "receipts", kPage),
                                    rawNewest<ExpenseModel>(f, "expenses", kPage));
            // The smaller of the two sizes is used so that a feed shorter than a page is not
            // padded with empty items.
            items.resize(std::min<std::size_t>(items.size(), kPage));
        });
    }
    // Keeps the compiler from dropping the work, as nothing else reads the items after the loop.
    benchmark::DoNotOptimize(items);
}

void BM_FeedTotals_Service(benchmark::State& state) {
    auto& f = fixture();
    FeedTotals totals;
    for (auto _ : state) measurePeak("FeedTotals service", [&] { totals = getFeedTotals(*f.service); });
    state.counters["entries"] = static_cast<double>(feed::countOf(totals, "All"));
}

void BM_FeedTotals_Raw(benchmark::State& state) {
    auto& f = fixture();
    double all = 0;
    for (auto _ : state) {
        measurePeak("FeedTotals raw", [&] {
            // Four scans, one for each kind. Each also returns its count, which the chips need,
            // though just the sums are added up here.
            all = rawCountSum(f, "sales", "totalAmount").sum + rawCountSum(f, "purchases", "totalAmount").sum +
                  rawCountSum(f, "receipts", "amount").sum + rawCountSum(f, "expenses", "amount").sum;
        });
    }
    benchmark::DoNotOptimize(all);
}

void BM_RecentTransactionsWhole_Service(benchmark::State& state) {
    auto& f = fixture();
    std::size_t n = 0;
    for (auto _ : state) {
        measurePeak("RecentTransactionsWhole service", [&] {
            // Reads every record of the four kinds before merging: at full size 120,024 + 40,075 +
            // 1,620 + 3,000 = 164,719 entries. That is why it is registered with a single
            // iteration.
            n = feed::buildFeed(f.service->getSales(), f.service->getPurchases(), f.service->getReceipts(),
                                f.service->getExpenses())
                    .size();
        });
    }
    state.counters["entries"] = static_cast<double>(n);
}

// ---- Sales returns --------------------------------------------------------------------------

void BM_SalesReturns_Service(benchmark::State& state) {
    auto& f = fixture();
    ReturnsTotals totals;
    ReturnsPage page;
    for (auto _ : state) {
        measurePeak("SalesReturns service", [&] {
            totals = getSalesReturnsTotals(*f.service);
            page = getSalesReturnsPage(*f.service, std::nullopt, kPage);
        });
    }
    // The seeding knows how many returns it made, so a total read from incomplete figures shows up
    // as an error and not as a good time.
    if (totals.count != f.firm.shape.returns) state.SkipWithError("a wrong count of returns");
    state.counters["total"] = totals.total;
}

void BM_SalesReturns_Raw(benchmark::State& state) {
    auto& f = fixture();
    CountSum totals;
    for (auto _ : state) {
        measurePeak("SalesReturns raw", [&] {
            // Two statements, as on the service side: one scan for the count and the sum, then one
            // read of the newest page.
            totals = rawCountSum(f, "sales_returns", "totalReturnAmount");
            benchmark::DoNotOptimize(rawNewest<SalesReturnModel>(f, "sales_returns", kPage));
        });
    }
    state.counters["total"] = totals.sum;
}

// ---- Dashboard ------------------------------------------------------------------------------

void BM_DashboardFirst_Service(benchmark::State& state) {
    auto& f = fixture();
    dashboard::Load load;
    for (auto _ : state) {
        // Stops before the best products are added. main still sets it against BM_Dashboard_Raw,
        // which works out every figure, so this ratio shows how soon the first view appears.
        measurePeak("DashboardFirst service", [&] { load = dashboard::loadFirst(*f.service, f.year(), f.year()); });
    }
    state.counters["revenue"] = load.figures.totalSales;
}

void BM_Dashboard_Service(benchmark::State& state) {
    auto& f = fixture();
    dashboard::Load load;
    for (auto _ : state) {
        measurePeak("Dashboard service", [&] {
            load = dashboard::loadFirst(*f.service, f.year(), f.year());
            // Fills in the Load that loadFirst returned, so it has to come second and be given the
            // same object.
            dashboard::addBestProducts(*f.service, load);
        });
    }
    if (load.figures.topProducts.empty()) state.SkipWithError("no best products");
    state.counters["revenue"] = load.figures.totalSales;
}

// The best products as they were read before the months kept them: a pass
// over the year's sale lines behind the first figures.
void BM_DashboardLinesPass_Service(benchmark::State& state) {
    auto& f = fixture();
    dashboard::Load load;
    for (auto _ : state) {
        measurePeak("DashboardLinesPass service", [&] {
            load = dashboard::loadFirst(*f.service, f.year(), f.year());
            // Clearing this flag is the one difference from BM_Dashboard_Service. It marks the
            // products as not yet shown, so that addBestProducts works them out instead of keeping
            // those loadFirst brought.
            load.productsShown = false;
            dashboard::addBestProducts(*f.service, load);
        });
    }
    if (load.figures.topProducts.empty()) state.SkipWithError("no best products");
    state.counters["revenue"] = load.figures.totalSales;
}

// Reads the year's records and every year's first four digits, and works
// every figure out of them.
void BM_Dashboard_Raw(benchmark::State& state) {
    auto& f = fixture();
    dashboard::Figures figures;
    for (auto _ : state) {
        measurePeak("Dashboard raw", [&] {
            // Gathers the years of all four tables. The set drops years that several tables share
            // and keeps them in order.
            std::set<int> years;
            for (const char* t : {"sales", "sales_returns", "purchases", "expenses"}) {
                // The first four characters of an ISO date are its year, so "2024-06-01T..." gives
                // 2024. The NOT NULL test also keeps the text pointer handed to atoi from being
                // null.
                sqlite3_stmt* st = f.prepare(std::string("SELECT DISTINCT substr(date, 1, 4) FROM ") + t +
                                             " WHERE business_id = ?1 AND date IS NOT NULL");
                f.bind(st, 1, "B1");
                while (sqlite3_step(st) == SQLITE_ROW)
                    years.insert(std::atoi(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
                sqlite3_finalize(st);
            }
            const auto list = dashboard::yearList(years, f.year());
            // The year is chosen before any record is read, so just that year's rows are turned
            // into models.
            const int year = dashboard::chooseYear(list, f.year());
            const auto [from, to] = yearRange(year);
            // The four reads are arguments of one call, so C++ leaves their order open. They do
            // not depend on each other, and the order of the parameters is what matters: the
            // returns come last, after the list and the year.
            figures = dashboard::compute(rawBetween<SalesModel>(f, "sales", from, to),
                                         rawBetween<PurchaseModel>(f, "purchases", from, to),
                                         rawBetween<ExpenseModel>(f, "expenses", from, to), list, year,
                                         rawBetween<SalesReturnModel>(f, "sales_returns", from, to));
        });
    }
    state.counters["revenue"] = figures.totalSales;
}

// ---- Sales list -----------------------------------------------------------------------------

SalesQuery monthQuery(const Fixture& f) {
    // Shared by both sides, so they cover the same days. With a last date of 20 June it runs from
    // 1 June to 21 June; the extra day takes in all sales of the 20th whatever their time.
    SalesQuery q;
    q.startDate = DateTime::local(f.firm.until.year(), f.firm.until.month(), 1);
    q.endDate = f.firm.until.addDays(1);
    return q;
}

void BM_SalesList_Service(benchmark::State& state) {
    auto& f = fixture();
    SalesTotals totals;
    for (auto _ : state) {
        measurePeak("SalesList service", [&] {
            // The totals cover the whole month, while the page below holds at most kPage sales.
            // They are separate reads, so the page's size has no effect on the summary.
            totals = getSalesTotals(*f.service, monthQuery(f), std::nullopt);
            benchmark::DoNotOptimize(getSalesPage(*f.service, monthQuery(f), std::nullopt, std::nullopt, kPage));
            benchmark::DoNotOptimize(f.service->getProducts());
        });
    }
    state.counters["total"] = totals.total;
}

void BM_SalesList_Raw(benchmark::State& state) {
    auto& f = fixture();
    sales_list::Summary sum;
    for (auto _ : state) {
        measurePeak("SalesList raw", [&] {
            const SalesQuery q = monthQuery(f);
            // One read of the whole month serves both the summary and the first page, so no second
            // query follows for the page.
            const auto sales = rawBetween<SalesModel>(f, "sales", *q.startDate, *q.endDate);
            sqlite3_stmt* st = f.prepare("SELECT data FROM products WHERE business_id = ?1");
            f.bind(st, 1, "B1");
            // Keyed by id, because summarize is given the products as a map next to the sales.
            sales_list::ProductMap products;
            for (auto& p : f.rows<ProductModel>(st)) products.emplace(p.id, p);
            sqlite3_finalize(st);
            sum = sales_list::summarize(sales, products);
        });
    }
    state.counters["total"] = sum.total;
}

// ---- Price history --------------------------------------------------------------------------

const char* const kPricedProduct = "B1-p7";

// Sorts the caller's list by name and then searches it by id. The sort is part of the work a page
// with a product list does, so it is timed. An unknown id gives an empty model, which ends in a
// history without entries and so in the error below.
ProductModel pricedProduct(std::vector<ProductModel>& products) {
    price_history::sortByName(products);
    const auto it = std::find_if(products.begin(), products.end(),
                                 [](const ProductModel& p) { return p.id == kPricedProduct; });
    return it == products.end() ? ProductModel{} : *it;
}

void BM_PriceHistory_Service(benchmark::State& state) {
    auto& f = fixture();
    price_history::History h;
    for (auto _ : state) {
        measurePeak("PriceHistory service", [&] {
            auto products = f.service->getProducts();
            const ProductModel product = pricedProduct(products);
            // Reads just the records that concern this product, where the raw side has to look
            // through the lines of every sale and purchase.
            const ProductPriceRecords records = getProductPriceRecords(*f.service, product.id);
            h = price_history::computeHistory(product, records.sales, records.purchases);
        });
    }
    // An empty history would mean that the kept lines are missing or the product was not seeded,
    // and its time would say nothing.
    if (h.entries.empty()) state.SkipWithError("the product has no lines");
    state.counters["entries"] = static_cast<double>(h.entries.size());
}

void BM_PriceHistory_Raw(benchmark::State& state) {
    auto& f = fixture();
    price_history::History h;
    const auto holding = [&](const std::string& table, const std::string& lines) {
        // Builds the query for one table and the JSON list that holds its lines. EXISTS returns a
        // document once even if the product stands on two of its lines, and json_each has to open
        // each document's list, since no index leads to the lines.
        return f.prepare("SELECT data FROM " + table + " WHERE business_id = ?1 AND EXISTS (SELECT 1 FROM json_each(data, '$." +
                         lines + "') WHERE json_extract(value, '$.productId') = ?2)");
    };
    for (auto _ : state) {
        measurePeak("PriceHistory raw", [&] {
            sqlite3_stmt* st = f.prepare("SELECT data FROM products WHERE business_id = ?1");
            f.bind(st, 1, "B1");
            auto products = f.rows<ProductModel>(st);
            sqlite3_finalize(st);
            const ProductModel product = pricedProduct(products);
            // The variable is used for one statement after another. Each is finalized before the
            // next is prepared, or the earlier one would be lost without being freed.
            st = holding("sales", "lineItems");
            f.bind(st, 1, "B1");
            f.bind(st, 2, product.id);
            const auto sales = f.rows<SalesModel>(st);
            sqlite3_finalize(st);
            st = holding("purchases", "items");
            f.bind(st, 1, "B1");
            f.bind(st, 2, product.id);
            const auto purchases = f.rows<PurchaseModel>(st);
            sqlite3_finalize(st);
            // The same function as on the service side, so the entries counters of the two should
            // be equal.
            h = price_history::computeHistory(product, sales, purchases);
        });
    }
    state.counters["entries"] = static_cast<double>(h.entries.size());
}


// ---- Product profile ------------------------------------------------------------------------

constexpr int kLedgerRows = 100;

// Fills shown with the figures and the first rows, and returns the number of entries in the whole
// ledger. The two differ for a product with more than kLedgerRows entries.
std::size_t serviceProfile(Fixture& f, product_ledger::Ledger& shown) {
    // The id is the one field set here, so the pages are given no stock or price from the product
    // record.
    ProductModel held;
    held.id = kPricedProduct;
    ProductLedgerPages pages(*f.service, held);
    shown = pages.figures();
    // Set after figures(), whose result would otherwise replace the entries along with the rest of
    // the struct.
    shown.entries = pages.next(kLedgerRows);
    return pages.entryCount();
}

void BM_ProductProfile_Service(benchmark::State& state) {
    auto& f = fixture();
    product_ledger::Ledger shown;
    std::size_t count = 0;
    for (auto _ : state) measurePeak("ProductProfile service", [&] { count = serviceProfile(f, shown); });
    if (shown.entries.empty()) state.SkipWithError("the product has no ledger");
    // Counts the whole ledger, not the rows shown, so that it can be held against the raw side's
    // counter.
    state.counters["entries"] = static_cast<double>(count);
}

void BM_ProductProfile_Raw(benchmark::State& state) {
    auto& f = fixture();
    product_ledger::Ledger whole;
    // The second argument serves just to name the record type through decltype; its contents are
    // ignored. The statement is freed before the rows are returned.
    const auto all = [&](const std::string& table, auto record) {
        sqlite3_stmt* st = f.prepare("SELECT data FROM " + table + " WHERE business_id = ?1");
        f.bind(st, 1, "B1");
        auto rows = f.rows<decltype(record)>(st);
        sqlite3_finalize(st);
        return rows;
    };
    for (auto _ : state) {
        measurePeak("ProductProfile raw", [&] {
            sqlite3_stmt* st = f.prepare("SELECT data FROM products WHERE id = ?1");
            f.bind(st, 1, kPricedProduct);
            const auto product = f.rows<ProductModel>(st);
            sqlite3_finalize(st);
            // Reads every sale, purchase and return of the business and keeps them in memory
            // together while the ledger is built. This is where the raw side's peak comes from.
            whole = product_ledger::buildLedger(product.empty() ? ProductModel{} : product.front(),
                                                all("sales", SalesModel{}), all("purchases", PurchaseModel{}), {},
                                                all("sales_returns", SalesReturnModel{}));
        });
    }
    state.counters["entries"] = static_cast<double>(whole.entries.size());
}

// ---- Sales return entry ---------------------------------------------------------------------

constexpr int kPickerSales = 100;
const char* const kSearchedText = "Shop 17";

void BM_SalesReturnEntry_Service(benchmark::State& state) {
    auto& f = fixture();
    std::size_t n = 0;
    for (auto _ : state)
        measurePeak("SalesReturnEntry service", [&] {
            // A query without any filter, so the page holds the newest sales of the whole
            // business.
            n = getSalesPage(*f.service, SalesQuery{}, std::nullopt, std::nullopt, kPickerSales).sales.size();
        });
    if (n == 0) state.SkipWithError("no sales");
}

void BM_SalesReturnEntry_Raw(benchmark::State& state) {
    auto& f = fixture();
    std::size_t n = 0;
    for (auto _ : state)
        measurePeak("SalesReturnEntry raw", [&] { n = rawNewest<SalesModel>(f, "sales", kPickerSales).size(); });
    benchmark::DoNotOptimize(n);
}

void BM_SalesReturnSearch_Service(benchmark::State& state) {
    auto& f = fixture();
    // Read before the loop, so its cost is not part of the search. findSales is handed the list to
    // match names against.
    const std::vector<CustomerModel> customers = f.service->getCustomers();
    std::size_t n = 0;
    for (auto _ : state)
        measurePeak("SalesReturnSearch service",
                    [&] { n = findSales(*f.service, kSearchedText, customers, kPickerSales).size(); });
    if (n == 0) state.SkipWithError("the search found nothing");
    state.counters["found"] = static_cast<double>(n);
}

// Loads every sale as a model and filters in memory, so its time grows with the number of sales
// and not with the number of matches.
void BM_SalesReturnSearch_Raw(benchmark::State& state) {
    auto& f = fixture();
    std::size_t n = 0;
    for (auto _ : state)
        measurePeak("SalesReturnSearch raw", [&] {
            sqlite3_stmt* st =
                f.prepare("SELECT data FROM sales WHERE business_id = ?1 ORDER BY date DESC, id DESC");
            f.bind(st, 1, "B1");
            // The whole result is counted and then capped at kPickerSales, so both sides' found
            // counters have the same upper limit.
            n = std::min<std::size_t>(return_rules::searchSales(f.rows<SalesModel>(st), kSearchedText).size(), kPickerSales);
            sqlite3_finalize(st);
        });
    state.counters["found"] = static_cast<double>(n);
}

// ---- Customer pages -------------------------------------------------------------------------

CustomerModel shownCustomer(Fixture& f);

// The raw side's indexes for the customer pages, as a hand-written program
// would keep them: by customer, with the summed figure in the index.
void rawCustomerIndexes(Fixture& f) {
    // SQLite uses an index on an expression just where a query writes the same expression. The
    // json_extract texts here and in rawBalances, rawOfCustomer and rawLedgerPage therefore have
    // to stay alike, down to the path.
    f.exec("CREATE INDEX IF NOT EXISTS sales_customer ON sales(business_id, json_extract(data, '$.customerId'), "
           "json_extract(data, '$.creditAmount'))");
    f.exec("CREATE INDEX IF NOT EXISTS receipts_customer ON receipts(business_id, json_extract(data, '$.customerId'), "
           "json_extract(data, '$.amount'))");
    // The refund method stands before the amount because just one kind of refund changes a
    // balance, so rawBalances can tell the rows apart from the index.
    f.exec("CREATE INDEX IF NOT EXISTS returns_customer ON sales_returns(business_id, "
           "json_extract(data, '$.customerId'), json_extract(data, '$.refundMethod'), "
           "json_extract(data, '$.totalReturnAmount'))");
    // One customer's ledger, newest first.
    for (const auto& [table, field] : {std::pair{"sales", "saleDate"}, std::pair{"receipts", "receiptDate"},
                                       std::pair{"sales_returns", "returnDate"}})
        f.exec(std::string("CREATE INDEX IF NOT EXISTS ") + table + "_customer_date ON " + table +
               "(business_id, json_extract(data, '$.customerId'), json_extract(data, '$." + field + "'))");
    // Run again so that the planner has statistics for the indexes just made.
    f.exec("ANALYZE");
}

// Raw: the business's customers, and the sums by customer of the sales'
// credit, the receipts and the returns credited to the balance.
std::map<std::string, double> rawBalances(Fixture& f, std::vector<CustomerModel>& customers) {
    // Hands the customers back through the parameter, so a caller that needs the list and the
    // balances reads the customers once.
    sqlite3_stmt* st = f.prepare("SELECT data FROM customers WHERE business_id = ?1");
    f.bind(st, 1, "B1");
    customers = f.rows<CustomerModel>(st);
    sqlite3_finalize(st);
    // Holds one net figure for each customer. Credit sales of 500, receipts of 200 and an
    // adjusting return of 50 leave 500 - 200 - 50 = 250.
    std::map<std::string, double> sums;
    // Adds one table's sums to the map with the given sign. It relies on each query returning the
    // customer id first and the amount second.
    const auto add = [&](const std::string& sql, double sign) {
        sqlite3_stmt* q = f.prepare(sql);
        f.bind(q, 1, "B1");
        // Records without a customer come back as a group whose id is NULL. The type test skips
        // that group, since a null pointer cannot become a map key.
        while (sqlite3_step(q) == SQLITE_ROW)
            if (sqlite3_column_type(q, 0) == SQLITE_TEXT)
                sums[reinterpret_cast<const char*>(sqlite3_column_text(q, 0))] += sign * sqlite3_column_double(q, 1);
        sqlite3_finalize(q);
    };
    add("SELECT json_extract(data, '$.customerId'), total(json_extract(data, '$.creditAmount')) FROM sales "
        "WHERE business_id = ?1 GROUP BY 1",
        1);
    add("SELECT json_extract(data, '$.customerId'), total(json_extract(data, '$.amount')) FROM receipts "
        "WHERE business_id = ?1 GROUP BY 1",
        -1);
    add("SELECT json_extract(data, '$.customerId'), total(json_extract(data, '$.totalReturnAmount')) FROM sales_returns "
        "WHERE business_id = ?1 AND json_extract(data, '$.refundMethod') = 'adjust_balance' GROUP BY 1",
        -1);
    std::map<std::string, double> out;
    // The three sums are already netted into one figure, so the last two arguments are 0. A
    // customer without records gets a sum of 0 and keeps his opening balance; a sum for an id with
    // no customer record is left out.
    for (const auto& c : customers) out[c.id] = customer_rules::balanceOf(c.openingBalance, sums[c.id], 0, 0);
    return out;
}

// Reads one customer's records from a table. No order is asked for, so the functions that take
// these lists must not count on one.
template <class R>
std::vector<R> rawOfCustomer(Fixture& f, const std::string& table, const std::string& customerId) {
    sqlite3_stmt* st = f.prepare("SELECT data FROM " + table +
                                 " WHERE business_id = ?1 AND json_extract(data, '$.customerId') = ?2");
    f.bind(st, 1, "B1");
    f.bind(st, 2, customerId);
    auto out = f.rows<R>(st);
    sqlite3_finalize(st);
    return out;
}

// Named ahead of its definition so that the function below can be declared with it as a return
// type. The full type has to be known before the first call.
struct CustomerRecords;
CustomerRecords rawRecordsOf(Fixture& f, const std::string& customerId);

// The customer whose ledger, profile and bills are opened: of the first
// hundred, the one with the most unpaid bills (most customers of the seeded
// firm have paid in more than they owe).
CustomerModel shownCustomer(Fixture& f);

struct CustomerRecords {
    std::vector<SalesModel> sales;
    std::vector<ReceiptModel> receipts;
    std::vector<SalesReturnModel> returns;
};

// The raw side's full history of a customer, used for the profile, the statement and the bills,
// and also for choosing which customer is shown.
CustomerRecords rawRecordsOf(Fixture& f, const std::string& customerId) {
    return {rawOfCustomer<SalesModel>(f, "sales", customerId), rawOfCustomer<ReceiptModel>(f, "receipts", customerId),
            rawOfCustomer<SalesReturnModel>(f, "sales_returns", customerId)};
}

// The same three lists through the service. The queries carry just the customer's id, so there is
// no limit on dates.
CustomerRecords serviceRecordsOf(Fixture& f, const std::string& customerId) {
    SalesQuery sq;
    sq.customerId = customerId;
    ReceiptQuery rq;
    rq.customerId = customerId;
    return {f.service->getSales(sq), f.service->getReceipts(rq), f.service->getSalesReturns(customerId)};
}

// The customers with their balances and their creators' names.
void BM_CustomerList_Service(benchmark::State& state) {
    auto& f = fixture();
    std::map<std::string, double> balances;
    for (auto _ : state) {
        measurePeak("CustomerList service", [&] {
            const auto customers = f.service->getCustomers();
            // One call for all customers. BM_CustomerPickerOneByOne_Service shows what asking one
            // customer at a time costs.
            balances = f.service->getCustomerBalances(customers);
            // Remembers the names found, so each creator is looked up once: a dozen salesmen mean
            // about a dozen reads, not 3,000.
            std::map<std::string, std::string> names;
            for (const auto& c : customers)
                if (!c.createdBySalesmanId.empty() && !names.count(c.createdBySalesmanId)) {
                    const auto u = f.service->getUserById(c.createdBySalesmanId);
                    // A creator whose user record is gone still gets a label, and the label is
                    // remembered too, so he is not looked up again.
                    names[c.createdBySalesmanId] = u ? u->name : "Unknown";
                }
        });
    }
    // Every seeded customer has to have a balance, even one without records.
    if (balances.size() != static_cast<std::size_t>(f.firm.shape.customers)) state.SkipWithError("customers missing");
}

void BM_CustomerList_Raw(benchmark::State& state) {
    auto& f = fixture();
    std::map<std::string, double> balances;
    for (auto _ : state) {
        measurePeak("CustomerList raw", [&] {
            std::vector<CustomerModel> customers;
            balances = rawBalances(f, customers);
            std::map<std::string, std::string> names;
            for (const auto& c : customers)
                if (!c.createdBySalesmanId.empty() && !names.count(c.createdBySalesmanId)) {
                    // Prepared for each new creator. That is cheap enough, as the names map lets
                    // through just a few of them.
                    sqlite3_stmt* st = f.prepare("SELECT data FROM users WHERE id = ?1");
                    f.bind(st, 1, c.createdBySalesmanId);
                    const auto users = f.rows<UserModel>(st);
                    sqlite3_finalize(st);
                    names[c.createdBySalesmanId] = users.empty() ? "Unknown" : users.front().name;
                }
        });
    }
    benchmark::DoNotOptimize(balances);
}

// The sale entry's customers, sorted, with the balance of each.
void BM_CustomerPicker_Service(benchmark::State& state) {
    auto& f = fixture();
    std::map<std::string, double> balances;
    for (auto _ : state) {
        measurePeak("CustomerPicker service", [&] {
            auto customers = f.service->getCustomers();
            // A stable sort leaves customers whose names compare equal in the order they were
            // read.
            std::stable_sort(customers.begin(), customers.end(), [](const CustomerModel& a, const CustomerModel& b) {
                return sale_draft::nameOrderLess(a.name, b.name);
            });
            balances = f.service->getCustomerBalances(customers);
        });
    }
    if (balances.size() != static_cast<std::size_t>(f.firm.shape.customers)) state.SkipWithError("customers missing");
}

// As the picker was: one balance read a customer.
void BM_CustomerPickerOneByOne_Service(benchmark::State& state) {
    auto& f = fixture();
    std::map<std::string, double> balances;
    for (auto _ : state) {
        measurePeak("CustomerPickerOneByOne service", [&] {
            const auto customers = f.service->getCustomers();
            // Emptied in every iteration, so the count checked after the loop belongs to the last
            // one and each insertion is paid for again.
            balances.clear();
            // One balance read for each customer, 3,000 at full size, which is why this variant is
            // registered with one iteration.
            for (const auto& c : customers) balances[c.id] = f.service->calculateCustomerBalance(c.id);
        });
    }
    if (balances.size() != static_cast<std::size_t>(f.firm.shape.customers)) state.SkipWithError("customers missing");
}

void BM_CustomerPicker_Raw(benchmark::State& state) {
    auto& f = fixture();
    std::map<std::string, double> balances;
    for (auto _ : state) {
        measurePeak("CustomerPicker raw", [&] {
            std::vector<CustomerModel> customers;
            balances = rawBalances(f, customers);
            // Sorting after the balances are read does no harm, since they are keyed by id and not
            // by position.
            std::sort(customers.begin(), customers.end(),
                      [](const CustomerModel& a, const CustomerModel& b) { return a.name < b.name; });
        });
    }
    benchmark::DoNotOptimize(balances);
}

// One customer's ledger as it opens: the newest page of rows with their
// running balances, and the totals and count of all of them.
constexpr int kLedgerPage = 80;

// Runs a query that yields one number, with the business as ?1 and the customer as ?2. No row
// gives 0.
double rawSum(Fixture& f, const std::string& sql, const std::string& customerId) {
    sqlite3_stmt* st = f.prepare(sql);
    f.bind(st, 1, "B1");
    f.bind(st, 2, customerId);
    const double v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_double(st, 0) : 0.0;
    sqlite3_finalize(st);
    return v;
}

// Raw: his closing balance summed by hand, the newest page of each kind by
// its date index, merged, and the balances worked back from the closing.
struct RawLedgerPage {
    std::vector<CustomerLedgerEntry> rows;
    double debit = 0, credit = 0;
};
// Avoids reading the whole history. The closing balance comes from sums over all records, and the
// balances of the page are then worked out backwards from it, so older rows are needed just as
// part of the sums.
RawLedgerPage rawLedgerPage(Fixture& f, const CustomerModel& c) {
    const auto sum = [&](const std::string& what, const std::string& table, const std::string& more = "") {
        return rawSum(f, "SELECT total(" + what + ") FROM " + table +
                             " WHERE business_id = ?1 AND json_extract(data, '$.customerId') = ?2" + more,
                      c.id);
    };
    RawLedgerPage out;
    const double sold = sum("json_extract(data, '$.totalAmount')", "sales");
    // Cash paid at the sale counts as a credit row of its own next to the sale's debit. Amounts of
    // zero or less are left out of the sum.
    const double cash = sum("json_extract(data, '$.cashReceived')", "sales", " AND json_extract(data, '$.cashReceived') > 0");
    const double received = sum("json_extract(data, '$.amount')", "receipts");
    const double returned = sum("json_extract(data, '$.totalReturnAmount')", "sales_returns",
                                " AND json_extract(data, '$.refundMethod') = 'adjust_balance'");
    // An opening balance goes to one side by its sign: +300 adds 300 to the debit, -300 adds 300
    // to the credit, and the other side gets 0.
    out.debit = sold + std::max(0.0, c.openingBalance);
    out.credit = cash + received + returned + std::max(0.0, -c.openingBalance);
    // Reading kLedgerPage rows of each kind is enough, because the newest page of the merged
    // ledger cannot hold more than that of one kind.
    const auto newest = [&](const std::string& table, const std::string& field) {
        return "SELECT data FROM " + table + " WHERE business_id = ?1 AND json_extract(data, '$.customerId') = ?2 "
               "ORDER BY json_extract(data, '$." + field + "') DESC LIMIT " + std::to_string(kLedgerPage);
    };
    // The record type is deduced from the list passed in, so one lambda reads all three kinds.
    const auto read = [&]<class R>(const std::string& sql, std::vector<R>& into) {
        sqlite3_stmt* st = f.prepare(sql);
        f.bind(st, 1, "B1");
        f.bind(st, 2, c.id);
        into = f.rows<R>(st);
        sqlite3_finalize(st);
    };
    std::vector<SalesModel> sales;
    std::vector<ReceiptModel> receipts;
    std::vector<SalesReturnModel> returns;
    read(newest("sales", "saleDate"), sales);
    read(newest("receipts", "receiptDate"), receipts);
    read(newest("sales_returns", "returnDate"), returns);
    // The list runs from oldest to newest. The balances set by this call start from an incomplete
    // history, so the loop below replaces them.
    auto rows = buildCustomerLedger(c, sales, receipts, returns);
    // Starts at the closing balance and steps back. With a closing of 700 and a newest row that
    // debits 200, that row shows 700 and the one before it 500; had it credited 100, the one
    // before would show 800.
    double balance = out.debit - out.credit;
    for (auto it = rows.rbegin(); it != rows.rend() && out.rows.size() < static_cast<std::size_t>(kLedgerPage); ++it) {
        it->balance = balance;
        balance -= it->debit - it->credit;
        // The row is moved out last, after its balance, debit and credit have been used.
        out.rows.push_back(std::move(*it));
    }
    return out;
}

void BM_CustomerLedger_Service(benchmark::State& state) {
    auto& f = fixture();
    // Chosen before the loop. The choice reads the records of up to a hundred customers the first
    // time and is remembered afterwards.
    const CustomerModel c = shownCustomer(f);
    std::size_t rows = 0;
    double closing = 0;
    for (auto _ : state) {
        measurePeak("CustomerLedger service", [&] {
            CustomerLedgerPages pages(c, {});
            const auto page = pages.next(*f.service, kLedgerPage);
            // The totals cover the customer's whole account and are read separately, as the page
            // by itself does not hold enough rows to add them up.
            const auto totals = customerLedgerTotals(*f.service, c, {});
            rows = page.size();
            // The page runs from newest to oldest, so its first row carries the closing balance.
            // The raw side reports the same row.
            closing = page.empty() ? 0 : page.front().balance;
            benchmark::DoNotOptimize(totals);
        });
    }
    if (rows == 0) state.SkipWithError("an empty ledger");
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["closing"] = closing;
}

// Its rows and closing counters stand for the same values as the service's, which makes a
// difference in the ledger visible in the output.
void BM_CustomerLedger_Raw(benchmark::State& state) {
    auto& f = fixture();
    const CustomerModel c = shownCustomer(f);
    RawLedgerPage page;
    for (auto _ : state) measurePeak("CustomerLedger raw", [&] { page = rawLedgerPage(f, c); });
    state.counters["rows"] = static_cast<double>(page.rows.size());
    state.counters["closing"] = page.rows.empty() ? 0 : page.rows.front().balance;
}

// As the ledger opened before: every record of his read and the whole
// ledger built.
void BM_CustomerLedgerWhole_Service(benchmark::State& state) {
    auto& f = fixture();
    const CustomerModel c = shownCustomer(f);
    std::size_t rows = 0;
    for (auto _ : state) {
        measurePeak("CustomerLedgerWhole service", [&] {
            // Three full reads, then every row built in memory, so time and memory grow with the
            // customer's history. The paged variant is measured against the same raw benchmark.
            const auto r = serviceRecordsOf(f, c.id);
            rows = buildCustomerLedger(c, r.sales, r.receipts, r.returns).size();
        });
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The profile's timeline and figures.
void BM_CustomerProfile_Service(benchmark::State& state) {
    auto& f = fixture();
    const CustomerModel c = shownCustomer(f);
    customer_rules::Timeline t;
    for (auto _ : state) {
        measurePeak("CustomerProfile service", [&] {
            const auto r = serviceRecordsOf(f, c.id);
            // Both sides build the timeline with the same function from full histories, so this
            // pair compares just the way the records are read.
            t = customer_rules::buildTimeline(c, r.sales, r.receipts, r.returns);
        });
    }
    state.counters["balance"] = t.currentBalance;
}

void BM_CustomerProfile_Raw(benchmark::State& state) {
    auto& f = fixture();
    const CustomerModel c = shownCustomer(f);
    customer_rules::Timeline t;
    for (auto _ : state) {
        measurePeak("CustomerProfile raw", [&] {
            // Finds the records through the customer indexes made by rawCustomerIndexes during the
            // warm-up.
            const auto r = rawRecordsOf(f, c.id);
            t = customer_rules::buildTimeline(c, r.sales, r.receipts, r.returns);
        });
    }
    state.counters["balance"] = t.currentBalance;
}

CustomerModel shownCustomer(Fixture& f) {
    // Remembered for the whole process, so the customer pages all open the same customer and the
    // search below runs once, during the warm-up.
    static std::optional<CustomerModel> chosen;
    if (chosen) return *chosen;
    std::size_t most = 0;
    // Set to an empty model first, so that the test on its id lets the first candidate in even if
    // he has no unpaid bill.
    chosen = CustomerModel{};
    for (const auto& c : f.service->getCustomers()) {
        // Takes the number after the last letter c of the id: an id ending in c42 gives 42.
        // Customers numbered 100 and above are passed over, which keeps the search short.
        const int k = std::atoi(c.id.substr(c.id.rfind('c') + 1).c_str());
        if (k >= 100) continue;
        const auto r = rawRecordsOf(f, c.id);
        const std::size_t n = receipt_rules::unpaidBills(c, r.sales, r.receipts, r.returns).size();
        // Counts have to be strictly greater, so the first of several equal customers is kept. The
        // comma makes both assignments part of the one if.
        if (n > most || chosen->id.empty()) most = n, chosen = c;
    }
    return *chosen;
}

// Receipt entry: the chosen customer's unpaid bills (his whole account
// settled on the raw side, as the history gives them).
std::size_t receiptBillsWanted(Fixture& f) {
    // The expected number of bills, worked out from the raw tables by settling the whole account.
    // It is called outside the timed loop.
    const CustomerModel c = shownCustomer(f);
    const auto r = rawRecordsOf(f, c.id);
    return receipt_rules::unpaidBills(c, r.sales, r.receipts, r.returns).size();
}

void BM_ReceiptBills_Service(benchmark::State& state) {
    auto& f = fixture();
    const CustomerModel c = shownCustomer(f);
    std::size_t bills = 0;
    for (auto _ : state) {
        measurePeak("ReceiptBills service", [&] {
            // The account may be absent. The lambda then returns early and leaves the count as it
            // was, which is 0 on the first iteration, and the check after the loop compares
            // whatever is left.
            const auto open = readOpenAccount(*f.service, c.id);
            if (!open) return;
            // Works from the open sales, the opening amount still owed and the credit left over,
            // so settled sales are not read again.
            bills = receipt_rules::unpaidBillsFromOpen(open->sales, open->openingOwed, open->creditLeft, {}, {}).size();
        });
    }
    // Two different routes have to agree: the kept running figures here and the settling of the
    // full history there. A difference means the figures are out of step with the records.
    if (bills != receiptBillsWanted(f)) state.SkipWithError("the bills differ from the history's");
    state.counters["bills"] = static_cast<double>(bills);
}

// As the bills were: the customer's whole account settled.
void BM_ReceiptBillsFromHistory_Service(benchmark::State& state) {
    auto& f = fixture();
    const CustomerModel c = shownCustomer(f);
    std::size_t bills = 0;
    for (auto _ : state) {
        measurePeak("ReceiptBillsFromHistory service", [&] {
            // The same settling as on the raw side, but with records read through the service. It
            // shows what the kept figures save.
            const auto r = serviceRecordsOf(f, c.id);
            bills = receipt_rules::unpaidBills(c, r.sales, r.receipts, r.returns).size();
        });
    }
    state.counters["bills"] = static_cast<double>(bills);
}

void BM_ReceiptBills_Raw(benchmark::State& state) {
    auto& f = fixture();
    const CustomerModel c = shownCustomer(f);
    std::size_t bills = 0;
    for (auto _ : state) {
        measurePeak("ReceiptBills raw", [&] {
            // The raw side keeps no running figures for this page, so each iteration settles the
            // account from all its records.
            const auto r = rawRecordsOf(f, c.id);
            bills = receipt_rules::unpaidBills(c, r.sales, r.receipts, r.returns).size();
        });
    }
    state.counters["bills"] = static_cast<double>(bills);
}

// ---- Expenses -------------------------------------------------------------------------------

constexpr int kExpensePage = 60;

void BM_Expenses_Service(benchmark::State& state) {
    auto& f = fixture();
    ExpensesTotals totals;
    for (auto _ : state) {
        measurePeak("Expenses service", [&] {
            // The totals come from one call and the page from another, so the figures on top cover
            // all expenses and not just the 60 shown.
            totals = getExpensesTotals(*f.service);
            benchmark::DoNotOptimize(getExpensesPage(*f.service, std::nullopt, kExpensePage));
        });
    }
    if (totals.count != f.firm.shape.expenses) state.SkipWithError("a wrong count of expenses");
    state.counters["total"] = totals.total;
}

void BM_Expenses_Raw(benchmark::State& state) {
    auto& f = fixture();
    CountSum totals;
    for (auto _ : state) {
        measurePeak("Expenses raw", [&] {
            totals = rawCountSum(f, "expenses", "amount");
            benchmark::DoNotOptimize(rawNewest<ExpenseModel>(f, "expenses", kExpensePage));
        });
    }
    state.counters["total"] = totals.sum;
}

void BM_ExpensesWhole_Service(benchmark::State& state) {
    auto& f = fixture();
    std::size_t n = 0;
    // Loads all expenses to show what the paged reading saves. main sets it against the raw
    // benchmark of the paged variant.
    for (auto _ : state) measurePeak("ExpensesWhole service", [&] { n = f.service->getExpenses().size(); });
    state.counters["entries"] = static_cast<double>(n);
}

// ---- Salesman home --------------------------------------------------------------------------

const char* const kHomeSalesman = "s3";

salesman::HomeFigures serviceHome(Fixture& f, salesman::CustomerFigures& customers) {
    // The periods are counted from the firm's last date. With the system clock, the current month
    // would soon hold no seeded sales.
    const salesman::HomePeriods periods = salesman::HomePeriods::at(f.firm.until);
    SalesQuery recent;
    recent.salesmanId = kHomeSalesman;
    // Just a start is set; the firm has no sales after its last date, so no end is needed.
    recent.startDate = periods.readFrom();
    const auto sales = f.service->getSales(recent);
    // Returned through the parameter, since the function's own result is the sales figures.
    customers = salesman::customerFigures(f.service->getCustomers(std::string(kHomeSalesman)));
    // Read because the page asks for it too. The result is not used further, so it is kept from
    // being optimized away.
    benchmark::DoNotOptimize(f.service->getIncentiveConfig(kHomeSalesman, periods.now.month(), periods.now.year()));
    return salesman::homeFigures(sales, {}, periods);
}

void BM_SalesmanHome_Service(benchmark::State& state) {
    auto& f = fixture();
    salesman::HomeFigures figures;
    salesman::CustomerFigures customers;
    for (auto _ : state) measurePeak("SalesmanHome service", [&] { figures = serviceHome(f, customers); });
    state.counters["month"] = figures.monthSales;
}

// Covers the sales figures. The customers and the incentive settings are read on the service side
// alone.
void BM_SalesmanHome_Raw(benchmark::State& state) {
    auto& f = fixture();
    salesman::HomeFigures figures;
    for (auto _ : state) {
        measurePeak("SalesmanHome raw", [&] {
            const salesman::HomePeriods periods = salesman::HomePeriods::at(f.firm.until);
            sqlite3_stmt* st = f.prepare(
                "SELECT data FROM sales WHERE business_id = ?1 AND date >= ?2 AND "
                "json_extract(data, '$.salesmanId') = ?3 ORDER BY date DESC, id DESC");
            // The parameters are numbered, so each bind names its place, whatever the order in
            // which the SQL mentions them.
            f.bind(st, 1, "B1");
            f.bind(st, 2, dateText(periods.readFrom()));
            f.bind(st, 3, kHomeSalesman);
            const auto sales = f.rows<SalesModel>(st);
            sqlite3_finalize(st);
            figures = salesman::homeFigures(sales, {}, periods);
        });
    }
    state.counters["month"] = figures.monthSales;
}

// ---- My Customers ---------------------------------------------------------------------------

// His customers with their balances.
std::vector<CustomerModel> myCustomersWithBalances(Fixture& f) {
    auto customers = f.service->getCustomers(std::string(kHomeSalesman));
    auto balances = f.service->getCustomerBalances(customers);  // before the list is moved from
    return customer_rules::withBalances(std::move(customers), balances);
}

// They, and his sales' figures by customer.
std::size_t serviceMyCustomers(Fixture& f) {
    // The balances are read first and the sales figures second, because readCustomerStats is given
    // the list of customers.
    const auto customers = myCustomersWithBalances(f);
    const auto stats = salesman::readCustomerStats(*f.service, kHomeSalesman, customers);
    return salesman::customersWithSales(customers, stats).size();
}

void BM_MyCustomers_Service(benchmark::State& state) {
    auto& f = fixture();
    std::size_t listed = 0;
    for (auto _ : state) measurePeak("MyCustomers service", [&] { listed = serviceMyCustomers(f); });
    state.counters["listed"] = static_cast<double>(listed);
}

// As it was: every sale of his read whole for the figures by customer.
void BM_MyCustomersWhole_Service(benchmark::State& state) {
    auto& f = fixture();
    std::size_t listed = 0;
    for (auto _ : state)
        measurePeak("MyCustomersWhole service", [&] {
            const auto customers = myCustomersWithBalances(f);
            // Just the salesman is set, so his sales of both years are read as full records and
            // then reduced to a count, a total and a date for each customer.
            SalesQuery q;
            q.salesmanId = kHomeSalesman;
            listed = salesman::customersWithSales(customers, salesman::customerStats(f.service->getSales(q))).size();
        });
    state.counters["listed"] = static_cast<double>(listed);
}

void BM_MyCustomers_Raw(benchmark::State& state) {
    auto& f = fixture();
    std::size_t listed = 0;
    for (auto _ : state)
        measurePeak("MyCustomers raw", [&] {
            // The inner query groups the salesman's sales by customer. The join then drops those
            // of his customers he has not sold to, and sales to customers somebody else created.
            // ?1 and ?2 each appear twice but are bound once, because numbered parameters share
            // their value.
            sqlite3_stmt* st = f.prepare(
                "SELECT c.data, s.n, s.total, s.last FROM customers c JOIN (SELECT json_extract(data, '$.customerId') AS "
                "cid, count(*) AS n, total(json_extract(data, '$.totalAmount')) AS total, max(date) AS last FROM sales "
                "WHERE business_id = ?1 AND json_extract(data, '$.salesmanId') = ?2 GROUP BY cid) s ON s.cid = c.id "
                "WHERE c.business_id = ?1 AND json_extract(c.data, '$.createdBySalesmanId') = ?2");
            f.bind(st, 1, "B1");
            f.bind(st, 2, kHomeSalesman);
            listed = f.rows<CustomerModel>(st).size();
            sqlite3_finalize(st);
        });
    state.counters["listed"] = static_cast<double>(listed);
}

// ---- Product profit -------------------------------------------------------------------------

void BM_ProductProfit_Service(benchmark::State& state) {
    auto& f = fixture();
    double profit = 0;
    for (auto _ : state)
        measurePeak("ProductProfit service", [&] {
            // The rows are asked for by profit, so the first one gives the figure reported as
            // topProfit.
            const auto rows = product_profit::load(*f.service, product_profit::SortKey::profit).rows;
            profit = rows.empty() ? 0 : rows.front().profit;
        });
    // Zero here means that there were no rows or that the figures behind them are empty.
    if (profit == 0) state.SkipWithError("no product profit");
    state.counters["topProfit"] = profit;
}

// Every product, return and sale read and the figures worked out from them.
void BM_ProductProfit_Raw(benchmark::State& state) {
    auto& f = fixture();
    double profit = 0;
    for (auto _ : state)
        measurePeak("ProductProfit raw", [&] {
            // As in the product profile, the second argument just names the record type.
            const auto all = [&](const char* table, auto row) {
                sqlite3_stmt* st = f.prepare(std::string("SELECT data FROM ") + table + " WHERE business_id = ?1");
                f.bind(st, 1, "B1");
                auto out = f.rows<decltype(row)>(st);
                sqlite3_finalize(st);
                return out;
            };
            // All products, sales and returns are in memory together while this runs. The order in
            // which the three reads happen is open, and none depends on another.
            const auto rows = product_profit::compute(all("products", ProductModel{}), all("sales", SalesModel{}),
                                                      all("sales_returns", SalesReturnModel{}));
            profit = rows.empty() ? 0 : rows.front().profit;
        });
    state.counters["topProfit"] = profit;
}

// ---- Export ---------------------------------------------------------------------------------

data_export::Period exportYear(const Fixture& f) {
    // Runs from 1 January to the firm's last date, so both sides export the part of the year that
    // has been seeded.
    return {DateTime::local(f.year(), 1, 1), f.firm.until};
}

void BM_ExportYearDetail_Service(benchmark::State& state) {
    auto& f = fixture();
    std::size_t bytes = 0;
    for (auto _ : state) {
        measurePeak("ExportYearDetail service", [&] {
            // Set back to 0 in every iteration, because the callback adds to it and the counter
            // should stand for one export.
            bytes = 0;
            // Each row is turned into text, measured and let go. Nothing is gathered, so the
            // memory needed does not grow with the length of the export.
            data_export::streamSet(*f.service, "sales_detail", exportYear(f),
                                   [&](const data_export::Row& row) { bytes += data_export::rowText(row).size() + 2; });
        });
    }
    if (bytes == 0) state.SkipWithError("nothing exported");
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ExportYearDetail_Raw(benchmark::State& state) {
    auto& f = fixture();
    std::size_t bytes = 0;
    for (auto _ : state) {
        measurePeak("ExportYearDetail raw", [&] {
            const auto period = exportYear(f);
            // Here the sales, their rows and the whole text exist before the size is taken, which
            // is the memory the streamed variant avoids. The period's last moment is the upper
            // bound of the read and is included.
            bytes = data_export::csvText(data_export::salesDetailRows(
                                             rawBetween<SalesModel>(f, "sales", period.start, period.last())))
                        .size();
        });
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// ---- Supplier ledger ------------------------------------------------------------------------

// The supplier of B1's first purchase (a small firm has few suppliers with bills).
const std::string& ledgerSupplier(Fixture& f) {
    // Remembered after the first lookup, which the warm-up makes, so the calls inside the timed
    // loops cost just a test. The order by id picks the same purchase on every run.
    static std::string id;
    if (id.empty()) {
        sqlite3_stmt* st = f.prepare("SELECT json_extract(data, '$.supplierId') FROM purchases WHERE business_id = ?1 "
                                     "ORDER BY id LIMIT 1");
        f.bind(st, 1, "B1");
        if (sqlite3_step(st) == SQLITE_ROW) id = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    return id;
}

void BM_SupplierLedger_Service(benchmark::State& state) {
    auto& f = fixture();
    std::size_t rows = 0;
    for (auto _ : state) {
        measurePeak("SupplierLedger service", [&] {
            // The list of suppliers is part of opening the page, so it is read here although the
            // ledger does not use it.
            benchmark::DoNotOptimize(f.service->getSuppliers());
            // Just the id is filled in, on both sides, so neither ledger starts from an opening
            // balance taken from the record.
            SupplierModel supplier;
            supplier.id = ledgerSupplier(f);
            SupplierPaymentQuery q;
            q.supplierId = supplier.id;
            rows = buildSupplierLedger(supplier, f.service->getPurchasesBySupplier(supplier.id),
                                       f.service->getSupplierPayments(q))
                       .size();
        });
    }
    if (rows == 0) state.SkipWithError("an empty ledger");
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_SupplierLedger_Raw(benchmark::State& state) {
    auto& f = fixture();
    std::size_t rows = 0;
    for (auto _ : state) {
        measurePeak("SupplierLedger raw", [&] {
            // Finds the supplier by a JSON field, with the business and the date order given by
            // columns.
            sqlite3_stmt* st = f.prepare("SELECT data FROM purchases WHERE business_id = ?1 AND "
                                         "json_extract(data, '$.supplierId') = ?2 ORDER BY date DESC, id DESC");
            f.bind(st, 1, "B1");
            f.bind(st, 2, ledgerSupplier(f));
            const auto purchases = f.rows<PurchaseModel>(st);
            sqlite3_finalize(st);
            SupplierModel supplier;
            supplier.id = ledgerSupplier(f);
            rows = buildSupplierLedger(supplier, purchases, {}).size();
        });
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// ---- Payment reminders ----------------------------------------------------------------------

// The office's reminders as they first show: what each customer still owes
// (the database's sums over the kept running figures, readOwedSummary), the
// rows and their figures, and the first page's invoices (readOwedBook). The
// hand-written side keeps the same running figures in columns of its own
// (each open sale's owed amount, each customer's opening owed) and sums
// them per customer and age bucket over a partial index of the open sales.
constexpr std::size_t kReminderPage = 40;

// Both sides' figures agree (to the paisa, allowing for the order of a large sum).
bool sameFigure(double a, double b) { return std::fabs(a - b) < 0.005 * std::max(1.0, std::fabs(a) / 1e6); }
// Answers "no reminder yet" for every customer, so both sides build their rows from what is owed
// alone.
const auto kNeverReminded = [](const std::string&) -> std::optional<DateTime> { return std::nullopt; };

// A fixed moment, so an invoice falls into the same age group on every run and on both sides.
DateTime remindersNow(Fixture& f) { return f.firm.until; }

// The part both sides share. Each passes its own rows and its own way of reading invoices, and the
// rows are taken by value because they are filled in here.
double remindersFirstPage(std::vector<receivables::ReminderCustomer> rows,
                          const std::function<receivables::OpenBook(const std::vector<std::string>&)>& readBook,
                          const DateTime& now) {
    // Collects the customers of the first page whose invoices are still to be read, so that one
    // call can fetch them together.
    std::vector<std::string> first;
    for (std::size_t i = 0; i < rows.size() && i < kReminderPage; ++i)
        if (!rows[i].invoicesRead) first.push_back(rows[i].customerId);
    // With nothing to read the call is skipped. The loop below repeats the same test, so it fills
    // exactly the rows that were asked for.
    if (!first.empty()) {
        const auto book = readBook(first);
        for (std::size_t i = 0; i < rows.size() && i < kReminderPage; ++i)
            if (!rows[i].invoicesRead) receivables::fillInvoices(rows[i], book);
    }
    // Adds up all rows, including those past the first page whose invoices have not been read.
    return receivables::reminderFigures(rows, now).totalDue;
}

// Serves as the timed work of the service side and as the expected figure when the raw side is
// checked.
double serviceReminders(Fixture& f) {
    const DateTime now = remindersNow(f);
    return remindersFirstPage(
        receivables::buildReminderRows(readOwedSummary(*f.service, now), kNeverReminded, now),
        [&](const std::vector<std::string>& ids) { return readOwedBook(*f.service, ids); }, now);
}

// The raw side's copy of the running figures the postings keep, made once.
void rawOwedColumns(Fixture& f) {
    // Google Benchmark may call a benchmark function several times, and adding a column that
    // already exists fails in SQLite, so the work is guarded by a flag.
    static bool made = false;
    if (made) return;
    made = true;
    f.exec("ALTER TABLE sales ADD COLUMN owed REAL");
    f.exec("ALTER TABLE sales ADD COLUMN customer_id TEXT");
    f.exec("ALTER TABLE customers ADD COLUMN opening_owed REAL");
    // One transaction for all the updates. Otherwise each row would be committed by itself, which
    // is far slower.
    f.exec("BEGIN");
    sqlite3_stmt* owed = f.prepare("UPDATE sales SET owed=?2, customer_id=?3 WHERE id=?1");
    // Every sale of the firm, by a shape the program lists (a filter on the
    // owed amount alone is none of its reads).
    f.layer->collection("sales").where("businessId", "==", "B1").forEach(
        [&](const DocumentSnapshot& d) {
            // Settled sales are passed over and keep NULL in the new columns, which also leaves
            // them out of the partial indexes below. The amounts come from the running figures, so
            // those have to be rebuilt before this runs; warmUp does that.
            if (!(d.data().value("owedAmount", 0.0) > 0)) return;
            f.bind(owed, 1, d.id());
            sqlite3_bind_double(owed, 2, d.data().at("owedAmount").get<double>());
            f.bind(owed, 3, d.data().at("customerId").get<std::string>());
            sqlite3_step(owed);
            // A statement that has been stepped has to be reset before its parameters can be bound
            // for the next sale.
            sqlite3_reset(owed);
        });
    sqlite3_finalize(owed);
    sqlite3_stmt* open = f.prepare("UPDATE customers SET opening_owed=?2 WHERE id=?1");
    f.layer->collection("customers").where("businessId", "==", "B1").forEach([&](const DocumentSnapshot& d) {
        f.bind(open, 1, d.id());
        // A customer without an opening amount still owed gets 0, and the readers below treat that
        // as nothing owed.
        sqlite3_bind_double(open, 2, d.data().value("openingOwed", 0.0));
        sqlite3_step(open);
        sqlite3_reset(open);
    });
    sqlite3_finalize(open);
    f.exec("COMMIT");
    // SQLite uses a partial index just for queries that themselves demand owed > 0, so that
    // condition has to stay in both reads of rawReminders. This one leads to the open sales of a
    // single customer.
    f.exec("CREATE INDEX sales_open ON sales(business_id, customer_id, owed) WHERE owed > 0");
    // Serves the age groups: the date range is searched in it, and customer and amount are in it
    // as well, so the sums need no look at the table.
    f.exec("CREATE INDEX sales_owed_age ON sales(business_id, date, customer_id, owed) WHERE owed > 0");
    f.exec("ANALYZE");
}

// Works in two steps like the service: sums for every customer first, then the open invoices of
// the first page. All of it rests on the columns made by rawOwedColumns.
double rawReminders(Fixture& f) {
    const DateTime now = remindersNow(f);
    receivables::OwedSummary summary;
    sqlite3_stmt* customers = f.prepare("SELECT data, opening_owed FROM customers WHERE business_id = ?1");
    f.bind(customers, 1, "B1");
    while (sqlite3_step(customers) == SQLITE_ROW) {
        auto c = CustomerModel::fromJson(Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(customers, 0))));
        // An entry is made just for an amount above zero. Customers who owe nothing are still
        // listed but have no entry in owed.
        if (sqlite3_column_double(customers, 1) > 0) summary.owed[c.id].opening = sqlite3_column_double(customers, 1);
        summary.customers.push_back(std::move(c));
    }
    sqlite3_finalize(customers);
    // One statement for all four age groups, run with different bounds. The lower bound is
    // excluded and the upper one included, so neighbouring groups do not share a sale.
    sqlite3_stmt* buckets = f.prepare(
        "SELECT customer_id, sum(owed), count(*) FROM sales WHERE business_id = ?1 AND owed > 0 AND date > ?2 "
        "AND date <= ?3 GROUP BY customer_id");
    const auto ago = [&](int days) { return dateText(now.addMicros(-days * DateTime::kMicrosPerDay)); };
    // Neighbouring edges bound one group: under 31 days, from 31 to under 61, from 61 to under 91,
    // and older. A sale of 45 days ago lies between ago(61) and ago(31) and so falls into group 1;
    // one of exactly 31 days also does, as its date equals the included upper bound. The empty
    // text sorts before every date.
    const std::string edge[5] = {"9999", ago(31), ago(61), ago(91), ""};  // "9999" after every date
    for (int b = 0; b < 4; ++b) {
        f.bind(buckets, 1, "B1");
        f.bind(buckets, 2, edge[b + 1]);
        f.bind(buckets, 3, edge[b]);
        while (sqlite3_step(buckets) == SQLITE_ROW) {
            auto& owed = summary.owed[reinterpret_cast<const char*>(sqlite3_column_text(buckets, 0))];
            // Adds to the customer's entry, which may already hold an opening amount or another
            // group's sum. The invoices are counted across the groups.
            owed.sales[b] += sqlite3_column_double(buckets, 1);
            owed.invoices += sqlite3_column_int64(buckets, 2);
        }
        sqlite3_reset(buckets);
    }
    sqlite3_finalize(buckets);
    // These two read the details of single customers. They are prepared once and reset after each
    // id, since the first page asks for up to 40.
    sqlite3_stmt* customer = f.prepare("SELECT data, opening_owed FROM customers WHERE id = ?1");
    sqlite3_stmt* sales =
        f.prepare("SELECT data, owed FROM sales WHERE business_id = ?1 AND customer_id = ?2 AND owed > 0");
    const double total = remindersFirstPage(
        receivables::buildReminderRows(summary, kNeverReminded, now),
        [&](const std::vector<std::string>& ids) {
            receivables::OpenBook book;
            for (const auto& id : ids) {
                f.bind(customer, 1, id);
                if (sqlite3_step(customer) == SQLITE_ROW) {
                    book.customers.push_back(CustomerModel::fromJson(
                        Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(customer, 0)))));
                    // Follows the same rule as the summary above: just an amount above zero is
                    // recorded.
                    if (sqlite3_column_double(customer, 1) > 0) book.openingOwed[id] = sqlite3_column_double(customer, 1);
                }
                sqlite3_reset(customer);
                f.bind(sales, 1, "B1");
                f.bind(sales, 2, id);
                while (sqlite3_step(sales) == SQLITE_ROW) {
                    auto s = SalesModel::fromJson(Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(sales, 0))));
                    // The reminder needs the invoice and what is owed on it, not its lines, so
                    // they are dropped before the sale is kept.
                    s.lineItems.clear();
                    book.sales.push_back({std::move(s), sqlite3_column_double(sales, 1)});
                }
                sqlite3_reset(sales);
            }
            // The sales were read customer by customer, so they are put in one order here: newest
            // first, with the greater id first among equal dates.
            std::sort(book.sales.begin(), book.sales.end(), [](const auto& a, const auto& b) {
                return a.sale.saleDate != b.sale.saleDate ? a.sale.saleDate > b.sale.saleDate : a.sale.id > b.sale.id;
            });
            return book;
        },
        now);
    // Freed after the call above has returned, because the lambda passed to it steps these
    // statements.
    sqlite3_finalize(customer);
    sqlite3_finalize(sales);
    return total;
}

void BM_PaymentReminders_Service(benchmark::State& state) {
    auto& f = fixture();
    double total = 0;
    for (auto _ : state) measurePeak("PaymentReminders service", [&] { total = serviceReminders(f); });
    state.counters["total"] = total;
}

void BM_PaymentReminders_Raw(benchmark::State& state) {
    auto& f = fixture();
    // Changes the raw tables once, before the loop, so its cost is not part of the time.
    rawOwedColumns(f);
    double total = 0;
    for (auto _ : state) {
        measurePeak("PaymentReminders raw", [&] {
            // The page takes many small reads. Inside one transaction they share a lock and see
            // the same state.
            f.exec("BEGIN");
            total = rawReminders(f);
            f.exec("COMMIT");
        });
    }
    state.counters["total"] = total;
    // Checked after the loop, with the service's figure worked out afresh. If the two sides
    // disagreed, their ratio would compare different work.
    if (!sameFigure(total, serviceReminders(f))) state.SkipWithError("the service's total due differs");
}

// ---- Trip reports ---------------------------------------------------------------------------

// The office's trip report as it opens: the salesmen and the last 30 days'
// trips, each with the sales it names, its costs and the returns of its
// sales, and the banner over them. The seeded trips name no sales: those of
// the month are given the sales their salesman made while they ran, on
// both sides, once. The hand-written side reads the trips by date, each
// salesman's sales over his trips' span and the returns since the earliest
// trip, and works out the same figures.
trip_report::Filter tripFilter(Fixture& f) {
    // The report is asked for as the owner, with no salesman picked, over the 30 days up to the
    // firm's last date. Both sides and the final check build it from here.
    UserModel owner;
    owner.id = "owner";
    owner.businessId = "B1";
    owner.role = UserRole::owner;
    return {owner, std::nullopt, f.firm.until.addDays(-30), f.firm.until};
}

// Counts the sales given to trips, and is printed as a counter to show how much work the reports
// had.
std::size_t& tripSalesNamed() {
    static std::size_t named = 0;
    return named;
}

void nameTripSales(Fixture& f) {
    // Both trip benchmarks call this, so the flag keeps the second call from doing the work and
    // the counting again.
    static bool done = false;
    if (done) return;
    done = true;
    const trip_report::Filter filter = tripFilter(f);
    TripQuery q;
    q.startDate = filter.start;
    q.endDate = filter.end;
    sqlite3_stmt* update = f.prepare("UPDATE trips SET data = ?2 WHERE id = ?1");
    f.exec("BEGIN");
    // Taken as a copy, because the list of sales is changed before the trip is written back.
    for (TripModel t : f.service->getTrips(q)) {
        // A trip still under way has no end to bound its sales, so it keeps what it had.
        if (!t.endTime) continue;
        SalesQuery sq;
        sq.salesmanId = t.salesmanId;
        sq.startDate = t.startTime;
        sq.endDate = *t.endTime;
        t.saleIds.clear();
        // The exact times are tested again, whatever span the query returned, so a trip gets just
        // the sales from its start to its end, both included.
        for (const auto& sale : f.service->getSales(sq))
            if (!(sale.saleDate < t.startTime) && !(*t.endTime < sale.saleDate)) t.saleIds.push_back(sale.id);
        if (t.saleIds.empty()) continue;
        tripSalesNamed() += t.saleIds.size();
        const Json data = t.toJson();
        // Written to the service's store here and to the raw table below. Leaving one out would
        // make the two reports differ.
        f.layer->collection("trips").doc(t.id).set(data);
        // The update runs for trips that received sales; the others are left as they were seeded.
        f.bind(update, 1, t.id);
        f.bind(update, 2, data.dump());
        sqlite3_step(update);
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    f.exec("COMMIT");
}

// Folds the banner's four sums into one number, so a single comparison can tell whether the two
// sides agree.
double tripBannerFigure(const trip_report::Report& r) {
    const trip_report::Banner b = trip_report::bannerOf(r);
    return b.sales + b.commission + b.profit + b.credit;
}

void BM_TripReports_Service(benchmark::State& state) {
    auto& f = fixture();
    // Has to come before the loop: the seeded trips name no sales, and reports over them would
    // have little to read.
    nameTripSales(f);
    double figure = 0;
    std::size_t trips = 0;
    for (auto _ : state)
        measurePeak("TripReports service", [&] {
            const trip_report::Report r = trip_report::load(*f.service, tripFilter(f));
            trips = r.trips.size();
            figure = tripBannerFigure(r);
        });
    state.counters["trips"] = static_cast<double>(trips);
    // Stands for all trips changed by nameTripSales, not for the work of one iteration.
    state.counters["sales_named"] = static_cast<double>(tripSalesNamed());
    state.counters["banner"] = figure;
}

void BM_TripReports_Raw(benchmark::State& state) {
    auto& f = fixture();
    nameTripSales(f);
    const trip_report::Filter filter = tripFilter(f);
    double figure = 0;
    for (auto _ : state) {
        measurePeak("TripReports raw", [&] {
            f.exec("BEGIN");
            trip_report::Report r;
            // The salesmen are part of the report, as it opens with them to choose from.
            sqlite3_stmt* users = f.prepare("SELECT data FROM users WHERE business_id = ?1 AND "
                                            "json_extract(data, '$.role') = 'salesman'");
            f.bind(users, 1, "B1");
            r.salesmen = f.rows<UserModel>(users);
            sqlite3_finalize(users);
            sqlite3_stmt* trips = f.prepare("SELECT data FROM trips WHERE business_id = ?1 AND date >= ?2 AND "
                                            "date <= ?3 ORDER BY date DESC, id DESC");
            f.bind(trips, 1, "B1");
            f.bind(trips, 2, dateText(filter.start));
            // Goes to the end of the last day, so a trip that started later that day than the
            // filter's own time is still included.
            f.bind(trips, 3, dateText(dayRange(filter.end).second));
            r.trips = f.rows<TripModel>(trips);
            sqlite3_finalize(trips);
            // Each salesman's sales over his trips' span, matched by id.
            std::map<std::string, std::pair<DateTime, DateTime>> spans;
            // Stays empty when no trip names a sale, and the returns are then not read at all.
            std::optional<DateTime> earliest;
            for (const auto& t : r.trips) {
                // A trip without sales would just widen the span and bring in sales nobody asks
                // for.
                if (t.saleIds.empty()) continue;
                const DateTime end = t.endTime ? *t.endTime : f.firm.until;
                // The first trip of a salesman sets his span and later ones widen it. Trips of 3
                // to 5 May and 10 to 12 May give 3 to 12 May, so one query replaces two; the sales
                // in between are read too but are not matched to a trip.
                auto [it, added] = spans.try_emplace(t.salesmanId, t.startTime, end);
                if (!added) {
                    it->second.first = std::min(it->second.first, t.startTime);
                    it->second.second = std::max(it->second.second, end);
                }
                if (!earliest || t.startTime < *earliest) earliest = t.startTime;
            }
            // Keyed by sale id, so the trips can pick their sales without a further query.
            std::map<std::string, SalesModel> found;
            sqlite3_stmt* sales = f.prepare("SELECT data FROM sales WHERE business_id = ?1 AND date >= ?2 AND "
                                            "date <= ?3 AND json_extract(data, '$.salesmanId') = ?4");
            for (const auto& [salesman, span] : spans) {
                f.bind(sales, 1, "B1");
                f.bind(sales, 2, dateText(span.first));
                f.bind(sales, 3, dateText(span.second));
                f.bind(sales, 4, salesman);
                // The key is copied from the sale before the sale itself is moved, because a pair
                // builds its first member first.
                for (auto& sale : f.rows<SalesModel>(sales)) found.emplace(sale.id, std::move(sale));
                sqlite3_reset(sales);
            }
            sqlite3_finalize(sales);
            for (const auto& t : r.trips) {
                // Makes an entry for each trip, empty if it names no sales. An id that was not
                // found is passed over.
                auto& list = r.tripSales[t.id];
                for (const auto& id : t.saleIds)
                    if (const auto it = found.find(id); it != found.end()) list.push_back(it->second);
            }
            // No trip of this firm names a van move: costs from its sales' lines.
            if (earliest) {
                sqlite3_stmt* returns = f.prepare("SELECT data FROM sales_returns WHERE business_id = ?1 AND date >= ?2");
                f.bind(returns, 1, "B1");
                f.bind(returns, 2, dateText(*earliest));
                // Read once for all trips, which then each pick out the returns that belong to
                // their own sales.
                const auto back = f.rows<SalesReturnModel>(returns);
                sqlite3_finalize(returns);
                if (!back.empty())
                    for (const auto& t : r.trips) {
                        const auto taken = trip_report::returnsOf(r.tripSales[t.id], back, nullptr);
                        // Just trips with something taken back get an entry, so a missing entry
                        // means no returns.
                        if (taken.amount != 0 || taken.cost != 0) r.tripReturns[t.id] = taken;
                    }
            }
            figure = tripBannerFigure(r);
            f.exec("COMMIT");
        });
    }
    state.counters["banner"] = figure;
    // The service's report is loaded once more after the loop and has to give the same banner
    // figure.
    if (!sameFigure(figure, tripBannerFigure(trip_report::load(*f.service, tripFilter(f)))))
        state.SkipWithError("the service's banner differs");
}

// ---- Van stock ------------------------------------------------------------------------------

// The van's running figure shows first; then his newest page of days (a
// fortnight back from his newest record), read by date.
void BM_VanStock_Service(benchmark::State& state) {
    auto& f = fixture();
    std::size_t days = 0;
    for (auto _ : state) {
        measurePeak("VanStock service", [&] {
            benchmark::DoNotOptimize(f.service->getVanStock(kHomeSalesman));
            // Counts the days on the page. The running figure above is read separately, since the
            // page shows it before the days.
            days = van_report::load(*f.service, kHomeSalesman).dailyStats.size();
        });
    }
    if (days == 0) state.SkipWithError("no days");
    state.counters["days"] = static_cast<double>(days);
}

void BM_VanStock_Raw(benchmark::State& state) {
    auto& f = fixture();
    std::size_t days = 0;
    for (auto _ : state) {
        measurePeak("VanStock raw", [&] {
            // His newest sale's date, the fortnight of days back from it,
            // and whether any sale is older (the firm keeps no van moves).
            const auto newestBefore = [&](const std::string& before) {
                // Finds the latest sale strictly before the given text. It runs twice: with
                // "9999", which sorts after every date, for the newest sale, and with the page's
                // start to see whether older ones exist. No sale gives an empty text.
                sqlite3_stmt* st = f.prepare("SELECT date FROM sales WHERE business_id = ?1 AND date < ?3 AND "
                                             "json_extract(data, '$.salesmanId') = ?2 ORDER BY date DESC LIMIT 1");
                f.bind(st, 1, "B1");
                f.bind(st, 2, kHomeSalesman);
                f.bind(st, 3, before);
                std::string date;
                if (sqlite3_step(st) == SQLITE_ROW) date = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                sqlite3_finalize(st);
                return date;
            };
            const std::string newest = newestBefore("9999");
            // The page is counted back from his newest sale, not from today, so a salesman who has
            // paused still gets days to show. It takes for granted that he has at least one sale.
            const std::string start = dateText(van_report::pageStart(*DateTime::parse(newest)));
            sqlite3_stmt* st = f.prepare("SELECT data FROM sales WHERE business_id = ?1 AND date >= ?3 AND "
                                         "json_extract(data, '$.salesmanId') = ?2 ORDER BY date DESC, id DESC");
            f.bind(st, 1, "B1");
            f.bind(st, 2, kHomeSalesman);
            f.bind(st, 3, start);
            const auto sales = f.rows<SalesModel>(st);
            sqlite3_finalize(st);
            // Just its being empty or not would matter to the page, as a sign that more days can
            // be loaded. Sales on the start itself are already on the page and do not count.
            benchmark::DoNotOptimize(newestBefore(start));
            // Passes no van moves, so the days come from the sales alone.
            days = van_report::compute({}, sales).dailyStats.size();
        });
    }
    state.counters["days"] = static_cast<double>(days);
}

// What shows first: the running figure of his van (one document).
void BM_VanStockFirst_Service(benchmark::State& state) {
    auto& f = fixture();
    std::size_t products = 0;
    // Times the first of the two reads by itself. main sets it against the raw benchmark of the
    // whole page, which shows how soon something appears.
    for (auto _ : state) measurePeak("VanStockFirst service", [&] { products = f.service->getVanStock(kHomeSalesman).size(); });
    state.counters["products"] = static_cast<double>(products);
}

// ---- Receipt entry --------------------------------------------------------------------------

// The office's receipt entry: the customers with their stored balances,
// then the last 30 days' receipts.
void BM_ReceiptEntry_Service(benchmark::State& state) {
    auto& f = fixture();
    std::size_t recent = 0;
    for (auto _ : state) {
        measurePeak("ReceiptEntry service", [&] {
            benchmark::DoNotOptimize(f.service->getCustomers());
            ReceiptQuery q;
            // From 30 days before the firm's last date to one day after it, so receipts entered
            // late on the last day are included.
            q.startDate = f.firm.until.addDays(-30);
            q.endDate = f.firm.until.addDays(1);
            recent = f.service->getReceipts(q).size();
        });
    }
    if (recent == 0) state.SkipWithError("no recent receipts");
    state.counters["receipts"] = static_cast<double>(recent);
}

void BM_ReceiptEntry_Raw(benchmark::State& state) {
    auto& f = fixture();
    std::size_t recent = 0;
    for (auto _ : state) {
        measurePeak("ReceiptEntry raw", [&] {
            sqlite3_stmt* st = f.prepare("SELECT data FROM customers WHERE business_id = ?1");
            f.bind(st, 1, "B1");
            benchmark::DoNotOptimize(f.rows<CustomerModel>(st));
            sqlite3_finalize(st);
            // The same span as on the service side, written out again here, so a change to one has
            // to be made to the other.
            recent = rawBetween<ReceiptModel>(f, "receipts", f.firm.until.addDays(-30), f.firm.until.addDays(1)).size();
        });
    }
    state.counters["receipts"] = static_cast<double>(recent);
}

// His whole statement (no filter): every row oldest first with its
// balance, the balances around it and the totals. The service reads in
// steps straight into the printed lines; the raw side reads his records
// and builds the ledger whole.
void BM_CustomerStatement_Service(benchmark::State& state) {
    auto& f = fixture();
    const CustomerModel c = shownCustomer(f);
    std::size_t lines = 0;
    for (auto _ : state) {
        measurePeak("CustomerStatement service", [&] {
            // The pager starts at the newest row, although a statement is printed from the oldest.
            // Starting there gives each row its balance without the whole history having been read
            // first.
            CustomerLedgerPages pages(c, {});
            std::vector<StatementLine> newestFirst;
            ledger::Totals totals;
            // Asks for 500 rows at a time until the pager says it is finished, so an account of
            // 1,200 rows takes three steps with rows in them.
            while (!pages.done())
                for (auto& r : pages.next(*f.service, 500)) {
                    // The totals are added up as the rows pass, which saves a second read.
                    totals.debit += r.debit;
                    totals.credit += r.credit;
                    // The texts are moved out of the row, which is discarded right after, so they
                    // are not copied.
                    newestFirst.push_back({r.date, std::move(r.reference), std::move(r.description),
                                           std::move(r.items), std::move(r.by), r.debit, r.credit, r.balance});
                }
            // Turns the list round to oldest first. The move iterators hand the lines over, so
            // newestFirst holds emptied lines afterwards.
            std::vector<StatementLine> out(std::make_move_iterator(newestFirst.rbegin()),
                                           std::make_move_iterator(newestFirst.rend()));
            // Read separately from the rows, as the statement prints these balances around the
            // list.
            const auto balances = customerAccountBalances(*f.service, c, {});
            lines = out.size();
            benchmark::DoNotOptimize(balances);
            benchmark::DoNotOptimize(totals);
        });
    }
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_CustomerStatement_Raw(benchmark::State& state) {
    auto& f = fixture();
    const CustomerModel c = shownCustomer(f);
    std::size_t lines = 0;
    for (auto _ : state) {
        measurePeak("CustomerStatement raw", [&] {
            const auto r = rawRecordsOf(f, c.id);
            const auto all = buildCustomerLedger(c, r.sales, r.receipts, r.returns);
            std::vector<StatementLine> out;
            // The number of lines is known here, so the room is taken once and the list does not
            // have to grow.
            out.reserve(all.size());
            for (const auto& e : all)
                out.push_back({e.date, e.reference, e.description, e.items, e.by, e.debit, e.credit, e.balance});
            // The two empty limits stand for a statement without a start or an end date.
            const auto balances = ledger::accountBalances(all, c.openingBalance, std::nullopt, std::nullopt);
            const auto totals = ledger::totalsOf(all);
            lines = out.size();
            benchmark::DoNotOptimize(balances);
            benchmark::DoNotOptimize(totals);
        });
    }
    state.counters["lines"] = static_cast<double>(lines);
}

// Opens the pages in a fixed order, called from fixture(), so this work lies outside all timed
// loops. Two steps are placed with care: the raw customer indexes are made before shownCustomer
// searches by customer, and the settlements are rebuilt before the reminders and the open account
// are read from them.
void warmUp(Fixture& f) {
    timeFirst("Expenses", [&] {
        getExpensesTotals(*f.service);
        getExpensesPage(*f.service, std::nullopt, kExpensePage);
    });
    timeFirst("SalesmanHome", [&] {
        salesman::CustomerFigures customers;
        serviceHome(f, customers);
    });
    timeFirst("MyCustomers", [&] { serviceMyCustomers(f); });
    timeFirst("ProductProfit", [&] { product_profit::load(*f.service, product_profit::SortKey::profit); });
    timeFirst("ExportYearDetail", [&] {
        // The rows are built and dropped, since the first run is meant to touch the data and not
        // to measure the text.
        data_export::streamSet(*f.service, "sales_detail", exportYear(f), [](const data_export::Row&) {});
    });
    timeFirst("FeedTotals", [&] { getFeedTotals(*f.service); });
    timeFirst("RecentTransactions", [&] { FeedPages(feed::kindsOf("All")).next(*f.service, kPage); });
    // Reads every row of the raw tables once, so that the raw side too starts with its file in
    // memory. The field does not matter, because its sum is thrown away.
    for (const char* t : {"sales", "purchases", "receipts", "expenses", "sales_returns"}) rawCountSum(f, t, "id");
    timeFirst("SalesReturns", [&] {
        getSalesReturnsTotals(*f.service);
        getSalesReturnsPage(*f.service, std::nullopt, kPage);
    });
    timeFirst("Dashboard", [&] {
        auto load = dashboard::loadFirst(*f.service, f.year(), f.year());
        dashboard::addBestProducts(*f.service, load);
    });
    timeFirst("SalesList", [&] {
        getSalesTotals(*f.service, monthQuery(f), std::nullopt);
        getSalesPage(*f.service, monthQuery(f), std::nullopt, std::nullopt, kPage);
    });
    timeFirst("PriceHistory", [&] { getProductPriceRecords(*f.service, kPricedProduct); });
    timeFirst("ProductProfile", [&] {
        product_ledger::Ledger shown;
        serviceProfile(f, shown);
    });
    timeFirst("SalesReturnEntry", [&] {
        getSalesPage(*f.service, SalesQuery{}, std::nullopt, std::nullopt, kPickerSales);
        // Includes reading the customers, unlike the timed search, which gets them ready-made.
        findSales(*f.service, kSearchedText, f.service->getCustomers(), kPickerSales);
    });
    timeFirst("SupplierLedger", [&] {
        SupplierPaymentQuery q;
        q.supplierId = ledgerSupplier(f);
        f.service->getPurchasesBySupplier(ledgerSupplier(f));
        f.service->getSupplierPayments(q);
    });
    timeFirst("VanStock", [&] { van_report::load(*f.service, kHomeSalesman); });

    // Repeats the two reads of the timed benchmark, so the span of dates has to be kept the same
    // in both.
    timeFirst("ReceiptEntry", [&] {
        f.service->getCustomers();
        ReceiptQuery q;
        q.startDate = f.firm.until.addDays(-30);
        q.endDate = f.firm.until.addDays(1);
        f.service->getReceipts(q);
    });
    // Placed after the pages that need no single customer and before shownCustomer, which reads
    // the raw history of up to a hundred customers.
    rawCustomerIndexes(f);
    // Receipt entry reads the running figures the postings keep; a firm
    // seeded straight into the database gets them as a restored one does.
    sale_settlement::rebuildSettlements(*f.layer, "B1");
    // Has to follow the rebuild above: the amounts still owed come from the figures it writes.
    timeFirst("PaymentReminders", [&] { serviceReminders(f); });
    // The customer pages' first run on a new database makes their query
    // shapes' indexes: printed, as a restored firm meets it once.
    const auto timed = [](const char* what, auto work) {
        // Prints at once instead of storing the time, so these lines appear ahead of the benchmark
        // table.
        const auto start = std::chrono::steady_clock::now();
        work();
        std::printf("first run of %s: %.1f ms\n", what,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    timed("the customer balances", [&] { f.service->getCustomerBalances(f.service->getCustomers()); });
    // Chosen outside the timed steps, because the first call searches through many customers and
    // would drown the times of the single reads.
    const std::string shown = shownCustomer(f).id;
    timed("one customer's records", [&] { serviceRecordsOf(f, shown); });
    timed("one customer's balance", [&] { f.service->calculateCustomerBalance(shown); });
    timed("one customer's open account", [&] { readOpenAccount(*f.service, shown); });
    timed("one customer's ledger page", [&] {
        CustomerLedgerPages(shownCustomer(f), {}).next(*f.service, kLedgerPage);
        customerLedgerTotals(*f.service, shownCustomer(f), {});
    });
}

}  // namespace

// Google Benchmark runs these in the order they are registered, so the first one selected also
// triggers the seeding and the warm-up, before its timed loop begins.
BENCHMARK(BM_RecentTransactions_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecentTransactions_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeedTotals_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeedTotals_Raw)->Unit(benchmark::kMillisecond);
// A fixed count replaces the automatic one. It is used for the slow variants, where repeating
// until the time is steady would take long.
BENCHMARK(BM_RecentTransactionsWhole_Service)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SalesReturns_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesReturns_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardFirst_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dashboard_Service)->Unit(benchmark::kMillisecond);
// The divisor for three service variants in the table in main: the first view, the full page and
// the older pass over the lines. A filter that leaves this one out leaves those three without a
// partner.
BENCHMARK(BM_Dashboard_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardLinesPass_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesList_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesList_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PriceHistory_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PriceHistory_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductProfile_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductProfile_Raw)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SalesReturnEntry_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesReturnEntry_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesReturnSearch_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesReturnSearch_Raw)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CustomerList_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerList_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerPicker_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerPicker_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerPickerOneByOne_Service)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CustomerLedger_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerLedger_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerProfile_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerProfile_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiptBills_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiptBills_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiptBillsFromHistory_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expenses_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expenses_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpensesWhole_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesmanHome_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesmanHome_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MyCustomers_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MyCustomersWhole_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MyCustomers_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductProfit_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductProfit_Raw)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExportYearDetail_Service)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExportYearDetail_Raw)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SupplierLedger_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SupplierLedger_Raw)->Unit(benchmark::kMillisecond);
// The raw variant checks itself against the service, so either of the two can be run alone.
BENCHMARK(BM_PaymentReminders_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaymentReminders_Raw)->Unit(benchmark::kMillisecond);
// Whichever of the two trip benchmarks runs first gives the trips their sales, for both.
BENCHMARK(BM_TripReports_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TripReports_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VanStockFirst_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VanStock_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VanStock_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiptEntry_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiptEntry_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerLedgerWhole_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerStatement_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerStatement_Raw)->Unit(benchmark::kMillisecond);

// Runs the benchmarks, then prints what they left in the shared maps. The exit code is that of the
// benchmark run, so the lists printed after it do not change it.
int main(int argc, char** argv) {
    int rc = 0;
    {
        // Pairs are matched by name, so each text has to equal a registered function's name.
        // Variants without a raw twin, such as ExpensesWhole or VanStockFirst, borrow the raw
        // benchmark of a related page. The inner scope ends the reporter before the lists below
        // are printed.
        bench::RatioReporter reporter(
            "service / raw", 1.0,
            {{"RecentTransactions", "BM_RecentTransactions_Service", "BM_RecentTransactions_Raw"},
             {"FeedTotals", "BM_FeedTotals_Service", "BM_FeedTotals_Raw"},
             {"RecentTransactionsWhole", "BM_RecentTransactionsWhole_Service", "BM_FeedTotals_Raw", 0},
             {"SalesReturns", "BM_SalesReturns_Service", "BM_SalesReturns_Raw"},
             {"DashboardFirst", "BM_DashboardFirst_Service", "BM_Dashboard_Raw"},
             {"Dashboard", "BM_Dashboard_Service", "BM_Dashboard_Raw"},
             {"DashboardLinesPass", "BM_DashboardLinesPass_Service", "BM_Dashboard_Raw", 0},
             {"SalesList", "BM_SalesList_Service", "BM_SalesList_Raw"},
             {"PriceHistory", "BM_PriceHistory_Service", "BM_PriceHistory_Raw"},
             {"ProductProfile", "BM_ProductProfile_Service", "BM_ProductProfile_Raw"},
             {"SalesReturnEntry", "BM_SalesReturnEntry_Service", "BM_SalesReturnEntry_Raw"},
             {"SalesReturnSearch", "BM_SalesReturnSearch_Service", "BM_SalesReturnSearch_Raw"},
             {"CustomerList", "BM_CustomerList_Service", "BM_CustomerList_Raw"},
             {"CustomerPicker", "BM_CustomerPicker_Service", "BM_CustomerPicker_Raw"},
             {"CustomerPickerOneByOne", "BM_CustomerPickerOneByOne_Service", "BM_CustomerPicker_Raw", 0},
             {"CustomerLedger", "BM_CustomerLedger_Service", "BM_CustomerLedger_Raw"},
             {"CustomerProfile", "BM_CustomerProfile_Service", "BM_CustomerProfile_Raw"},
             {"ReceiptBills", "BM_ReceiptBills_Service", "BM_ReceiptBills_Raw"},
             {"ReceiptBillsFromHistory", "BM_ReceiptBillsFromHistory_Service", "BM_ReceiptBills_Raw", 0},
             {"Expenses", "BM_Expenses_Service", "BM_Expenses_Raw"},
             {"ExpensesWhole", "BM_ExpensesWhole_Service", "BM_Expenses_Raw", 0},
             {"SalesmanHome", "BM_SalesmanHome_Service", "BM_SalesmanHome_Raw"},
             {"MyCustomers", "BM_MyCustomers_Service", "BM_MyCustomers_Raw"},
             {"MyCustomersWhole", "BM_MyCustomersWhole_Service", "BM_MyCustomers_Raw", 0},
             {"ProductProfit", "BM_ProductProfit_Service", "BM_ProductProfit_Raw"},
             {"ExportYearDetail", "BM_ExportYearDetail_Service", "BM_ExportYearDetail_Raw"},
             {"SupplierLedger", "BM_SupplierLedger_Service", "BM_SupplierLedger_Raw"},
             {"PaymentReminders", "BM_PaymentReminders_Service", "BM_PaymentReminders_Raw"},
             {"TripReports", "BM_TripReports_Service", "BM_TripReports_Raw"},
             {"VanStockFirst", "BM_VanStockFirst_Service", "BM_VanStock_Raw"},
             {"VanStock", "BM_VanStock_Service", "BM_VanStock_Raw"},
             {"ReceiptEntry", "BM_ReceiptEntry_Service", "BM_ReceiptEntry_Raw"},
             {"CustomerLedgerWhole", "BM_CustomerLedgerWhole_Service", "BM_CustomerLedger_Raw", 0},
             {"CustomerStatement", "BM_CustomerStatement_Service", "BM_CustomerStatement_Raw"}});
        rc = bench::runBenchmarks(argc, argv, reporter);
    }
    // This and the next two figures come from building the fixture, so they are 0 if no benchmark
    // ran.
    std::printf("\nindexes made as a restore makes them: %.0f ms\n", indexesMs());
    std::printf("\nproduct lines written as a restore writes them: %.0f ms\n", linesRebuildMs());
    std::printf("\nday and month figures worked out as a restore does: %.0f ms\n", dayFiguresMs());
    std::printf("\nfirst opening on the fresh firm (ms):\n");
    for (const auto& [name, ms] : firstOpenings()) std::printf("  %-34s %8.1f\n", name.c_str(), ms);
    // A read whose shape the program does not list made its index when it first ran.
    const std::set<IndexShape> listed(indexShapes().begin(), indexShapes().end());
    std::printf("\nreads without a listed index:");
    int unlisted = 0;
    // Holds the query shapes asked for in this process, so it has to be read after the run. The
    // warm-up and the preparation count as well as the timed loops.
    for (const auto& shape : SqliteDocumentDatabase::indexShapesAsked()) {
        if (listed.count(shape)) continue;
        std::printf("\n  %s:", shape.collection.c_str());
        for (const auto& e : shape.entries) std::printf(" %s", e.c_str());
        // Counted so that the last line can be completed: a line break after a list, or "none"
        // when every shape was listed.
        ++unlisted;
    }
    std::printf(unlisted ? "\n" : " none\n");
    std::printf("\npeak rise of resident memory (MB):\n");
    // The map is sorted by name, so a page's raw and service figures stand next to each other.
    for (const auto& [name, mb] : peaks()) std::printf("  %-34s %8.1f\n", name.c_str(), mb);
    return rc;
}
