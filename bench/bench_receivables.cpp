// The receivables reports on ten years' worth of data, each against
// hand-written SQLite reading the same rows in the same run:
// - one customer's ledger (his sales, receipts and returns, then the rows
//   with running balances) among 5,000 customers with 80,000 sales and
//   20,000 receipts, a second business holding as many;
// - the ageing report over 100,000 sales and 5,000 customers kept on the
//   device.
// Both sides build the rows with the same functions; what differs is the
// reading. Prints the service/raw ratios at the end.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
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
#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"
#include "utils/customer_ledger.h"
#include "utils/receivables.h"

namespace {

using tallyvo::DateTime;
using tallyvo::bench::Doc;

const int kCustomers = tallyvo::bench::scaled(5'000);
const int kSales = tallyvo::bench::scaled(80'000);
const int kReceipts = tallyvo::bench::scaled(20'000);
const int kReturns = tallyvo::bench::scaled(2'000);
const int kCachedSales = tallyvo::bench::scaled(100'000);
// The customer whose ledger is read: an ordinary one.
const std::string kCustomer = "B1-c1234";
const DateTime kNow = DateTime::local(2026, 1, 1);

DateTime someDay(std::mt19937& rng) { return tallyvo::bench::someMoment(rng, DateTime::local(2016, 1, 1), 3650); }

// Ten years of sales: a third paid, the rest partly or on credit.
tallyvo::SalesModel makeSale(std::mt19937& rng, const std::string& biz, int i) {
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

tallyvo::CustomerModel makeCustomer(std::mt19937& rng, const std::string& biz, int i) {
    return tallyvo::bench::makeCustomer(
        rng,
        {.businessId = biz, .outstandingRange = 20000, .creditLimit = 10000, .createdAt = DateTime::local(2015, 12, 1)},
        i);
}

struct Fixture : tallyvo::bench::BenchFixture {
    tallyvo::CustomerModel customer;

    Fixture() : BenchFixture("receivables") {
        openDevice();
        createTables({"sales", "receipts", "sales_returns"}, "business_id TEXT, customer_id TEXT", "customer",
                     "business_id, customer_id");

        std::mt19937 rng(33);
        std::vector<Doc> docs;
        // A sale, receipt or return, filed under its customer.
        const auto add = [&](const char* collection, const auto& r) {
            docs.push_back({.collection = collection,
                            .id = r.id,
                            .businessId = r.businessId,
                            .data = r.toJson(),
                            .customerId = r.customerId});
        };
        for (const char* b : tallyvo::bench::kBusinesses) {
            const std::string biz = b;
            for (int i = 0; i < kCustomers; ++i) {
                auto c = makeCustomer(rng, biz, i);
                if (c.id == kCustomer) customer = c;
                docs.push_back({"customers", c.id, biz, c.toJson()});
            }
            for (int i = 0; i < kSales; ++i) {
                auto s = makeSale(rng, biz, i);
                add("sales", s);
            }
            for (int i = 0; i < kReceipts; ++i) {
                tallyvo::ReceiptModel r;
                r.id = biz + "-rcpt-" + std::to_string(i);
                r.businessId = biz;
                r.customerId = biz + "-c" + std::to_string(rng() % kCustomers);
                r.salesmanName = "Ram";
                r.amount = 100.0 + static_cast<double>(rng() % 900);
                r.receiptDate = someDay(rng);
                r.createdAt = r.receiptDate;
                add("receipts", r);
            }
            for (int i = 0; i < kReturns; ++i) {
                tallyvo::SalesReturnModel r;
                r.id = biz + "-ret-" + std::to_string(i);
                r.businessId = biz;
                r.returnNumber = "RET-" + std::to_string(i);
                r.customerId = biz + "-c" + std::to_string(rng() % kCustomers);
                r.returnDate = someDay(rng);
                r.totalReturnAmount = 200;
                r.returnReason = "damaged";
                r.refundMethod = i % 2 ? "cash" : "adjust_balance";
                r.createdAt = r.returnDate;
                add("sales_returns", r);
            }
        }
        // This customer's ledger is a busy one: a sale a week.
        for (int i = 0; i < 500; ++i) {
            auto s = makeSale(rng, "B1", kSales + i);
            s.customerId = kCustomer;
            add("sales", s);
        }
        serviceOnly = {"customers"};
        seed(docs, "id, business_id, customer_id, data", &Doc::id, &Doc::businessId, &Doc::customerId);

        // The device's copy: 100,000 sales and the customers.
        std::vector<tallyvo::SalesModel> cached;
        std::vector<tallyvo::CustomerModel> cachedCustomers;
        for (int i = 0; i < kCachedSales; ++i) cached.push_back(makeSale(rng, "B1", i));
        for (int i = 0; i < kCustomers; ++i) cachedCustomers.push_back(makeCustomer(rng, "B1", i));
        device->saveSales(cached);
        device->saveCustomers(cachedCustomers);
        keepRaw("cached_sales", cached);
        keepRaw("cached_customers", cachedCustomers);
        exec("ANALYZE");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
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
        const auto rows = tallyvo::buildCustomerLedger(f.customer, f.service->getSales(sq), f.service->getReceipts(rq),
                                                       f.service->getSalesReturns(kCustomer));
        n = rows.size();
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
    for (auto* st : {sales, receipts, returns}) {
        Fixture::bind(st, 1, "B1");
        Fixture::bind(st, 2, kCustomer);
    }
    std::size_t n = 0;
    double closing = 0;
    for (auto _ : state) {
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

void BM_Aging_Service(benchmark::State& state) {
    auto& f = fixture();
    double total = 0;
    for (auto _ : state) {
        const auto report =
            tallyvo::receivables::buildAgingReport(f.device->getAllSales(), f.device->getAllCustomers(),
                                                   f.device->getAllReceipts(), {}, std::nullopt, kNow);
        total = report.grandTotal;
    }
    state.counters["total"] = total;
}

void BM_Aging_Raw(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* sales = f.prepare("SELECT data FROM cached_sales");
    sqlite3_stmt* customers = f.prepare("SELECT data FROM cached_customers");
    double total = 0;
    for (auto _ : state) {
        f.exec("BEGIN");
        const auto s = f.rows<tallyvo::SalesModel>(sales);
        const auto c = f.rows<tallyvo::CustomerModel>(customers);
        f.exec("COMMIT");
        total = tallyvo::receivables::buildAgingReport(s, c, {}, {}, std::nullopt, kNow).grandTotal;
    }
    sqlite3_finalize(sales);
    sqlite3_finalize(customers);
    state.counters["total"] = total;
}

BENCHMARK(BM_Ledger_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ledger_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aging_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aging_Raw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tallyvo::bench::RatioReporter reporter("service / raw", 3.0,
                                           {{"Ledger", "BM_Ledger_Service", "BM_Ledger_Raw"},
                                            {"Aging", "BM_Aging_Service", "BM_Aging_Raw"}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
