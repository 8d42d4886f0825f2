// The supplier payment screen's load and one supplier's ledger through the
// data service and the supplier rules, against hand-written SQLite reading
// the same rows and computing the same figures, in one run. One business
// holds 100 suppliers, 20,000 purchases and 20,000 supplier payments; a
// second business holds as many, which must not count. Prints the
// service/raw ratios at the end.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "models/purchase_model.h"
#include "models/supplier_model.h"
#include "models/supplier_payment_model.h"
#include "platform/database/sqlite_document_db.h"
#include "services/firestore_service.h"
#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"
#include "utils/supplier_ledger.h"
#include "utils/supplier_rules.h"

namespace {

using tallyvo::DateTime;
using tallyvo::bench::Doc;

// Times two supplier screens, each once through the data service and once through prepared SQLite
// statements over the same fixture. The payment screen reads all suppliers and a date window of
// payments, while the ledger reads the whole history of one supplier. makeDocuments dates
// everything back from kNow, and the fixture stores it once, before the timed loops. Each pair
// reports the same counters, so equal results can be seen beside the times.
constexpr int kSuppliers = 100;
const int kPurchases = tallyvo::bench::scaled(20'000);
const int kPayments = tallyvo::bench::scaled(20'000);
const DateTime kNow = DateTime::local(2025, 12, 31, 12, 0);

// Within the 400 days before now.
DateTime someDay(std::mt19937& rng) { return tallyvo::bench::someMomentBefore(rng, kNow, 400); }

// One fixed-seed generator runs on through the businesses, so they get equal numbers of records
// with different values, the same in each run. Adding a draw anywhere changes everything generated
// after it.
std::vector<Doc> makeDocuments() {
    std::vector<Doc> docs;
    std::mt19937 rng(34);
    for (const char* b : tallyvo::bench::kBusinesses) {
        const std::string biz = b;
        // Ids carry the business as a prefix, so they do not collide between businesses: number 7
        // of B1 is "B1-sup7", the supplier whose ledger is measured below.
        auto supplierId = [&](int i) { return biz + "-sup" + std::to_string(i); };
        // A record filed under its supplier and date.
        const auto file = [&](const char* collection, const std::string& id, const std::string& supplier,
                              const std::string& date, const tallyvo::Json& data) {
            // The supplier and date are stored beside the JSON because the raw queries select and
            // sort on those columns; callers pass the values the model itself holds.
            docs.push_back({.collection = collection,
                            .id = id,
                            .businessId = biz,
                            .data = data,
                            .date = date,
                            .supplierId = supplier});
        };
        for (int i = 0; i < kSuppliers; ++i) {
            tallyvo::SupplierModel s;
            s.id = supplierId(i);
            s.businessId = biz;
            s.name = "Supplier " + std::to_string(i);
            s.phone = "98" + std::to_string(20000000 + i);
            s.openingBalance = static_cast<double>(rng() % 5000);
            // Starts equal to the opening balance, 0 to 4,999. The bills and payments generated
            // below are not worked into it.
            s.outstandingBalance = s.openingBalance;
            // Suppliers 0, 10, 20 and so on to 90 are inactive, which leaves 90 of the 100 for the
            // payment screen to show.
            s.isActive = i % 10 != 0;
            s.createdAt = DateTime::local(2024, 1, 1);
            s.updatedAt = s.createdAt;
            file("suppliers", s.id, s.id, s.createdAt.toIso(), s.toJson());
        }
        tallyvo::bench::PurchaseShape bills{
            .businessId = biz, .suppliers = kSuppliers, .date = someDay, .productNameNepali = "सामान"};
        bills.supplierName = [](int) { return "Supplier"; };
        bills.productName = [](int n) { return "Product p" + std::to_string(n); };
        bills.discount = [](std::mt19937& r, int) { return static_cast<double>(r() % 50); };
        // A bill is either half paid or wholly unpaid, with even chances: a total of 300 has 150
        // or 0 paid.
        bills.paid = [](std::mt19937& r, int, double total) { return r() % 2 ? total / 2 : 0.0; };
        for (int i = 0; i < kPurchases; ++i) {
            const auto p = tallyvo::bench::makePurchase(rng, bills, i);
            file("purchases", p.id, p.supplierId, p.date.toIso(), p.toJson());
        }
        for (int i = 0; i < kPayments; ++i) {
            tallyvo::SupplierPaymentModel p;
            p.id = biz + "-pay-" + std::to_string(i);
            p.businessId = biz;
            // The supplier is drawn at random, so ledgers differ in length; at full size a
            // supplier has about 200 payments on average.
            p.supplierId = supplierId(static_cast<int>(rng() % kSuppliers));
            p.supplierName = "Supplier";
            p.amount = 100.0 + static_cast<double>(rng() % 900);
            p.paymentDate = someDay(rng);
            // Creation time equals payment date, so choosing payments by date and ordering them by
            // creation follow the same moments.
            p.createdAt = p.paymentDate;
            p.createdByUserId = "owner";
            p.createdByRole = "owner";
            file("supplier_payments", p.id, p.supplierId, p.paymentDate.toIso(), p.toJson());
        }
    }
    return docs;
}

struct Fixture : tallyvo::bench::BenchFixture {
    Fixture() : BenchFixture("suppliers") {
        const std::vector<std::string> tables{"suppliers", "purchases", "supplier_payments"};
        createTables(tables, "business_id TEXT, supplier_id TEXT, date TEXT", "supplier",
                     "business_id, supplier_id, date");
        // The payment screen asks for a date range across all suppliers. The index that has the
        // supplier before the date could narrow that only by business, so this one puts the date
        // directly after it.
        for (const auto& t : tables) exec("CREATE INDEX " + t + "_date ON " + t + "(business_id, date)");
        // The member pointers must stay in the order of the named columns; the JSON data comes
        // last.
        seed(makeDocuments(), "id, business_id, supplier_id, date, data", &Doc::id, &Doc::businessId, &Doc::supplierId, &Doc::date);
        // Comes after the indexes and rows exist, so that the planner's statistics describe both.
        exec("ANALYZE");
    }
};

// Built on first use and shared by all four benchmarks. Each of them calls this before its loop,
// which keeps the seeding out of the times.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// What the payment screen loads: the active suppliers by name and the 20
// payments created last among those of the last 30 days.
void BM_PaymentScreenLoad_Service(benchmark::State& state) {
    auto& f = fixture();
    // Holds the clock at the moment the data is dated back from, so the result does not depend on
    // the day of the run. The object has to live until the loop has ended.
    tallyvo::clock::ScopedNow pinned(kNow);
    auto load = [&] {
        const auto suppliers = tallyvo::supplier_rules::activeOnly(f.service->getSuppliers());
        tallyvo::SupplierPaymentQuery q;
        // The raw benchmark writes the same window out by hand as kNow less 30 days; the two must
        // stay equal for the ratio to mean anything.
        q.startDate = tallyvo::supplier_rules::recentWindowStart(kNow);
        q.endDate = kNow;
        const auto recent = tallyvo::supplier_rules::recentPayments(f.service->getSupplierPayments(q));
        return std::pair{suppliers.size(), recent.size()};
    };
    // One untimed load first, so that work done only on first use stays out of the measurement.
    load();
    std::pair<std::size_t, std::size_t> shown;
    for (auto _ : state) shown = load();
    state.counters["suppliers"] = static_cast<double>(shown.first);
    state.counters["recent"] = static_cast<double>(shown.second);
}

void BM_PaymentScreenLoad_Raw(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* suppliers = f.prepare("SELECT data FROM suppliers WHERE business_id=?1");
    // Both ends of the window are included. Dates are ISO text, whose alphabetical order is also
    // their order in time, so plain string comparison works.
    sqlite3_stmt* payments =
        f.prepare("SELECT data FROM supplier_payments WHERE business_id=?1 AND date>=?2 AND date<=?3 ORDER BY date DESC");
    std::pair<std::size_t, std::size_t> shown;
    for (auto _ : state) {
        f.exec("BEGIN");
        Fixture::bind(suppliers, 1, "B1");
        auto list = f.rows<tallyvo::SupplierModel>(suppliers);
        Fixture::bind(payments, 1, "B1");
        // With kNow at noon on 31 December 2025, the window opens at noon on 1 December.
        Fixture::bind(payments, 2, kNow.addDays(-30).toIso());
        Fixture::bind(payments, 3, kNow.toIso());
        auto recent = f.rows<tallyvo::SupplierPaymentModel>(payments);
        f.exec("COMMIT");
        // Names compare as plain text, so "Supplier 10" comes before "Supplier 2".
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        std::erase_if(list, [](const auto& s) { return !s.isActive; });
        // The query orders by payment date, but the screen wants the payments created last. The
        // stable sort leaves payments with equal creation times in the query's order.
        std::stable_sort(recent.begin(), recent.end(),
                         [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
        // The test matters: resize on a shorter list would add empty payments up to 20. At full
        // size about 1,500 of the 20,000 payments fall in the window, 30 days out of 400.
        if (recent.size() > 20) recent.resize(20);
        shown = {list.size(), recent.size()};
    }
    for (auto* st : {suppliers, payments}) sqlite3_finalize(st);
    state.counters["suppliers"] = static_cast<double>(shown.first);
    state.counters["recent"] = static_cast<double>(shown.second);
}

// One supplier's ledger: his bills (newest first) and his payments, the rows
// with running balances, the newest-first view and its totals. Both sides
// build the rows with the same rules, so the ratio is the reading.
const std::string kLedgerSupplier = "B1-sup7";

// What both ledger benchmarks report, so a difference in the rows read would show up in the count
// or the balance.
struct LedgerFigures {
    std::size_t rows = 0;
    double balance = 0.0;
};

// The totals are taken over the shown entries, not over all rows, so a filter other than the
// default one used here could change both figures.
LedgerFigures ledgerOf(const tallyvo::SupplierModel& supplier, const std::vector<tallyvo::PurchaseModel>& bills,
                       const std::vector<tallyvo::SupplierPaymentModel>& payments) {
    const auto rows = tallyvo::buildSupplierLedger(supplier, bills, payments);
    const auto shown = tallyvo::ledger::shownEntries(rows, tallyvo::SupplierLedgerFilter{});
    return {shown.size(), tallyvo::ledger::totalsOf(shown).balance()};
}

void BM_SupplierLedger_Service(benchmark::State& state) {
    auto& f = fixture();
    // Looked up once, outside the timing. It relies on makeDocuments having written this supplier,
    // which holds while kSuppliers is greater than 7.
    const tallyvo::SupplierModel supplier = *f.service->getSupplier(kLedgerSupplier);
    auto load = [&] {
        const auto bills = f.service->getPurchasesBySupplier(supplier.id);
        // Only the supplier is set and no dates, so the query covers his whole payment history, as
        // the raw statement does.
        tallyvo::SupplierPaymentQuery q;
        q.supplierId = supplier.id;
        return ledgerOf(supplier, bills, f.service->getSupplierPayments(q));
    };
    load();
    LedgerFigures shown;
    for (auto _ : state) shown = load();
    state.counters["rows"] = static_cast<double>(shown.rows);
    state.counters["balance"] = shown.balance;
}

void BM_SupplierLedger_Raw(benchmark::State& state) {
    auto& f = fixture();
    // Read through the service here as well, so both sides build the ledger from the same supplier
    // and only bills and payments are timed.
    const tallyvo::SupplierModel supplier = *f.service->getSupplier(kLedgerSupplier);
    sqlite3_stmt* bills =
        f.prepare("SELECT data FROM purchases WHERE business_id=?1 AND supplier_id=?2 ORDER BY date DESC");
    sqlite3_stmt* payments =
        f.prepare("SELECT data FROM supplier_payments WHERE business_id=?1 AND supplier_id=?2 ORDER BY date DESC");
    LedgerFigures shown;
    for (auto _ : state) {
        f.exec("BEGIN");
        // Both statements take the same two parameters in the same order, so one loop binds them.
        // It runs in each iteration and is part of the measured time.
        for (auto* st : {bills, payments}) {
            Fixture::bind(st, 1, "B1");
            Fixture::bind(st, 2, supplier.id);
        }
        const auto billRows = f.rows<tallyvo::PurchaseModel>(bills);
        const auto paymentRows = f.rows<tallyvo::SupplierPaymentModel>(payments);
        f.exec("COMMIT");
        shown = ledgerOf(supplier, billRows, paymentRows);
    }
    // Each call of the benchmark prepares its own statements on the shared connection, so it must
    // also release them.
    for (auto* st : {bills, payments}) sqlite3_finalize(st);
    state.counters["rows"] = static_cast<double>(shown.rows);
    state.counters["balance"] = shown.balance;
}

BENCHMARK(BM_PaymentScreenLoad_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaymentScreenLoad_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SupplierLedger_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SupplierLedger_Raw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Each entry holds a label, the service benchmark and the raw one, in that order. The names
    // are plain text and must follow any renaming of the functions.
    tallyvo::bench::RatioReporter reporter(
        "service / raw", 3.0,
        {{"PaymentLoad", "BM_PaymentScreenLoad_Service", "BM_PaymentScreenLoad_Raw"},
         {"SupplierLedger", "BM_SupplierLedger_Service", "BM_SupplierLedger_Raw"}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
